#include "perf/session_options.h"

#include "perf/display_modes.h"
#include "perf/perf_record.h"

#include <algorithm>

namespace perf {

CommandResult perf_session(platform::DisplayModes const& display, std::string const& priority, bool power_boost,
    std::vector<std::string> const& close_apps, std::optional<core::Resolution> resolution)
{
    if (resolution) {
        auto const offered = display_modes(display);
        if (std::find(offered.begin(), offered.end(), *resolution) == offered.end())
            resolution.reset();
    }
    return null_reply(update_perf([&](core::Perf& perf) {
        perf.priority = priority == "above" || priority == "high" ? priority : std::string();
        perf.powerBoost = power_boost;
        perf.closeApps = close_apps;
        perf.resolution = resolution;
    }));
}

} // namespace perf
