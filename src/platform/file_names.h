#pragma once

#include <filesystem>
#include <string_view>

namespace platform {

// The game client's file names are not case-sensitive, where this platform's are. Joins a
// Windows-style relative path ("Roblox\Versions", "RobloxPlayerBeta.exe") to `base` one
// component at a time, each component taking the spelling of an existing entry whose name
// matches it without regard to ASCII case (an exact match first, else the first such entry in
// byte order); a component that matches nothing is kept as written.
[[nodiscard]] std::filesystem::path join_client_path(std::filesystem::path base, std::string_view relative);

} // namespace platform
