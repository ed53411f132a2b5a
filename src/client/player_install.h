#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace client {

inline constexpr char const* CLIENT_EXE = "RobloxPlayerBeta.exe";

// One installed game client version. `hash`, the version folder's name, identifies the
// version throughout the program: a different hash means the client was updated.
struct PlayerInstall {
    std::filesystem::path folder;
    std::filesystem::path exe;
    std::string hash;
    std::string version;
    bool operator==(PlayerInstall const&) const = default;
};

// Where the client is looked for: the "Roblox\Versions" folders of LOCALAPPDATA and of
// ProgramFiles(x86), in that order (a folder this platform cannot work out is left out), and the
// Wine prefix that holds both where neither variable names one, so that WINEPREFIX alone moves
// the whole search.
struct ClientSearch {
    std::vector<std::filesystem::path> folders;
    std::optional<std::filesystem::path> wine_prefix;
};

[[nodiscard]] ClientSearch client_search(platform::Environment const& = platform::process_environment());

// The newest installed client: the version folder under "Roblox\Versions" of LOCALAPPDATA,
// then of ProgramFiles(x86), whose "RobloxPlayerBeta.exe" was written last; on equal times the
// one found first (folders of a root in byte order of their names). Looks at the disk on every
// call and never fails: what cannot be read counts as absent. Any thread.
[[nodiscard]] std::optional<PlayerInstall> find_player_install(
    platform::Environment const& = platform::process_environment());

// The executable's "FileVersion" text, "" when it has none.
[[nodiscard]] std::string file_version_text(std::filesystem::path const& exe);

// The version text from the stored characters: trailing NULs dropped, every ", " made ".",
// white space trimmed ("10, 0, 1, 2\0" becomes "10.0.1.2").
[[nodiscard]] std::string version_text(std::u16string_view stored);

} // namespace client
