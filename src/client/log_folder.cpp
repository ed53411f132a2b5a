/*
 * Replaces a missing base folder with an empty path, so the join still runs and the caller has no
 * failure to handle.
 */
#include "client/log_folder.h"

#include "platform/file_names.h"
#include "platform/known_folders.h"

namespace client {

std::filesystem::path log_folder(platform::Environment const& environment)
{
    auto const root = platform::known_folder(platform::KnownFolder::LocalAppData, environment);
    return platform::join_client_path(root.value_or(std::filesystem::path()), "Roblox\\logs");
}

} // namespace client
