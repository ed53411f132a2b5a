#pragma once

#include "core/records.h"
#include "perf/command_result.h"
#include "platform/display_modes.h"
#include "platform/power_overlay.h"
#include "platform/system_words.h"

#include <optional>
#include <string>
#include <vector>

// What the program does to the computer while a game session runs, as the performance page
// sets it up.
namespace perf {

using platform::words::POWER_BOOST_UNAVAILABLE;

// Whether a power service answers, without which the boost cannot change the power mode.
[[nodiscard]] bool power_boost_available(platform::PowerOverlay const&);

// The command `perf_session`: stores the priority ("above" or "high", exactly; anything else as
// normal), the power boost, the applications to close (as given) and the session display mode
// (only a size the display offers now, else none). Null, or the save's system error text. Fails
// with POWER_BOOST_UNAVAILABLE, storing nothing, when it would switch the boost on without a power
// service; a boost already stored stays, so that the other options can still be changed.
[[nodiscard]] CommandResult perf_session(platform::DisplayModes const&, platform::PowerOverlay const&,
    std::string const& priority, bool power_boost, std::vector<std::string> const& close_apps,
    std::optional<core::Resolution> resolution);

} // namespace perf
