#include "client/log_folder.h"

#include "platform/file_names.h"
#include "platform/known_folders.h"

namespace client {

std::filesystem::path log_folder(platform::Environment const& environment)
{
    auto const root = platform::known_folder(platform::KnownFolder::LocalAppData, environment);
    return platform::join_client_path(root.value_or(std::filesystem::path()), "Roblox\\logs");
}

bool is_player_log_name(std::string_view file_name)
{
    // The tests are on bytes: each marker is ASCII, and replacing broken UTF-8 in the name would
    // neither make nor break an ASCII match.
    return file_name.find("_Player_") != std::string_view::npos
        && file_name.find("CrashHandler") == std::string_view::npos && file_name.ends_with(".log");
}

} // namespace client
