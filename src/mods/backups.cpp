/*
 * Builds the paths of the stock copies and looks a client file up there before turning to the
 * client's own folder.
 */
#include "mods/backups.h"

#include "core/data_folder.h"
#include "platform/file_names.h"
#include "platform/files.h"

#include <string>

namespace mods {

std::filesystem::path backup_root()
{
    return core::data_dir() / "backup";
}

std::filesystem::path backup_folder(std::string_view version_hash)
{
    return backup_root() / std::string(version_hash);
}

std::optional<std::filesystem::path> find_stock_file(client::PlayerInstall const& install, std::string_view relative)
{
    // The order matters: once a mod has replaced the file, the install folder holds the mod's
    // bytes.
    for (auto const& base : { backup_folder(install.hash), install.folder }) {
        auto path = platform::join_client_path(base, relative);
        if (platform::file_facts(path, platform::Follow::No))
            return path;
    }
    return std::nullopt;
}

} // namespace mods
