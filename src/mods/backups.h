#pragma once

#include "client/player_install.h"

#include <filesystem>
#include <optional>
#include <string_view>

// Where the stock copies of replaced client files are kept. The first time a mod replaces a file
// of a client version, the apply engine copies the client's own file to
// "<data folder>/backup/<version folder name>/<lower-cased relative path>"
// ("backup/version-1a2b/content/sounds/ouch.ogg") and never overwrites that copy afterwards; the
// copies of a version stay until that version folder is gone from the disk. Any thread.
namespace mods {

// "<data folder>/backup".
[[nodiscard]] std::filesystem::path backup_root();

// The stock copies of one client version.
[[nodiscard]] std::filesystem::path backup_folder(std::string_view version_hash);

// Where the stock bytes of a client file are now: its backup when a mod has replaced it, else
// the client's own file; nothing when neither exists. `relative` is "/"-separated in any case
// ("PlatformContent/pc/textures/studs.dds"); names are matched as the client matches them.
[[nodiscard]] std::optional<std::filesystem::path> find_stock_file(
    client::PlayerInstall const&, std::string_view relative);

} // namespace mods
