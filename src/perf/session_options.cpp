#include "perf/session_options.h"

#include "perf/display_modes.h"
#include "perf/perf_record.h"

#include <algorithm>

namespace perf {

bool power_boost_available(platform::PowerOverlay const& power)
{
    // The boost records the mode in force to put it back, so a service that cannot say which
    // mode that is cannot serve it either.
    return power.effective().has_value();
}

CommandResult perf_session(platform::DisplayModes const& display, platform::PowerOverlay const& power,
    std::string const& priority, bool power_boost, std::vector<std::string> const& close_apps,
    std::optional<core::Resolution> resolution)
{
    // Stored without a service, the boost would do nothing while the page says it is on.
    if (power_boost && !core::load_perf().powerBoost && !power_boost_available(power))
        return std::unexpected(POWER_BOOST_UNAVAILABLE);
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
