#pragma once

#include "platform/environment.h"

#include <filesystem>

namespace client {

// The folder where the game client writes its logs: "Roblox\logs" in the LOCALAPPDATA folder,
// or the relative folder of that name when no such folder can be worked out. Any thread.
[[nodiscard]] std::filesystem::path log_folder(platform::Environment const& = platform::process_environment());

} // namespace client
