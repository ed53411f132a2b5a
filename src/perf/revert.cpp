/*
 * Resets the stored record, then the client's frame-rate cap, then its flag file; a failure
 * returns at once and leaves the earlier steps done.
 */
#include "perf/revert.h"

#include "perf/flag_file.h"
#include "perf/framerate_cap.h"
#include "perf/perf_record.h"

namespace perf {

std::expected<void, std::string> perf_revert(platform::Environment const& environment)
{
    // Fields not named here keep their stored values.
    auto saved = update_perf([](core::Perf& perf) {
        perf.flags.clear();
        perf.preset.clear();
        perf.potato = false;
        perf.potatoPrev.reset();
        perf.resolution.reset();
    });
    if (!saved)
        return saved;
    if (auto restored = set_fps_cap(std::nullopt, environment); !restored)
        return restored;
    return write_client_app_settings(environment);
}

} // namespace perf
