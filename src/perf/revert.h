#pragma once

#include "platform/environment.h"

#include <expected>
#include <string>

namespace perf {

// Undoes the program's changes to the game client's settings: clears the flags, the preset,
// potato mode and the session display mode, writes the client's own frame-rate cap back, and
// removes the client flag file. The session options (priority, power, applications to close,
// colour) stay, so game sessions still get them. Stops at the first failed step: the save's
// system error text, the cap's message, or that of the flag file ("Roblox isn't installed.").
[[nodiscard]] std::expected<void, std::string> perf_revert(
    platform::Environment const& = platform::process_environment());

} // namespace perf
