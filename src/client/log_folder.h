#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <string_view>

namespace client {

// The folder where the game client writes its logs: "Roblox\logs" in the LOCALAPPDATA folder,
// or the relative folder of that name when no such folder can be worked out. Any thread.
[[nodiscard]] std::filesystem::path log_folder(platform::Environment const& = platform::process_environment());

// Whether a log folder entry is a log of the player itself (not of its crash handler, nor of the
// studio or installer that share the folder).
[[nodiscard]] bool is_player_log_name(std::string_view file_name);

} // namespace client
