#pragma once

#include "core/records.h"
#include "perf/command_result.h"
#include "platform/display_modes.h"

#include <optional>
#include <string>
#include <vector>

// What the program does to the computer while a game session runs, as the performance page
// sets it up.
namespace perf {

// The command `perf_session`: stores the priority ("above" or "high", exactly; anything else as
// normal), the power boost, the applications to close (as given) and the session display mode
// (only a size the display offers now, else none). Null, or the save's system error text.
[[nodiscard]] CommandResult perf_session(platform::DisplayModes const&, std::string const& priority,
    bool power_boost, std::vector<std::string> const& close_apps, std::optional<core::Resolution> resolution);

} // namespace perf
