/*
 * Switches potato mode on and off. perf_potato() edits the performance record under its lock and
 * saves it, then switches the smooth-textures mod, then writes the client's settings; each step
 * runs only if the one before it succeeded. Turning on stores the earlier flags, texture state and
 * resolution in potatoPrev, and turning off consumes them.
 */
#include "perf/potato.h"

#include "core/record_lock.h"
#include "perf/display_modes.h"
#include "perf/flag_file.h"
#include "perf/flag_table.h"

namespace perf {

namespace {

// The lower display mode for potato mode, or none when the display cannot tell its mode or has
// none narrower.
std::optional<core::Resolution> potato_resolution(platform::DisplayModes const& display)
{
    auto const current = display.current();
    if (!current)
        return std::nullopt;
    auto const modes = display_modes(display);
    return nearest_lower_mode(modes, current->width);
}

} // namespace

bool has_smooth_textures(SmoothTexturesSteps const& steps)
{
    auto const mod = steps.find();
    return mod && mod->enabled;
}

std::expected<void, std::string> set_smooth_textures(SmoothTexturesSteps const& steps, bool wanted)
{
    // The look and the switch form one callable, so with_records_held can run both inside its
    // hold. A missing mod is built only when it is wanted.
    auto const switch_mod = [&]() -> std::expected<void, std::string> {
        if (auto const mod = steps.find()) {
            if (mod->enabled == wanted)
                return {};
            return steps.set_enabled(mod->id, wanted);
        }
        if (!wanted)
            return {};
        return steps.build();
    };
    return steps.with_records_held ? steps.with_records_held(switch_mod) : switch_mod();
}

CommandResult perf_potato(PerfPlatform const& system, bool on)
{
    bool smooth_wanted = false;
    {
        auto lock = core::lock_record(core::PERF_FILE);
        auto perf = core::load_perf();
        // Without this return, a second "on" would overwrite potatoPrev with potato mode's own
        // flags and lose the user's.
        if (perf.potato == on)
            return nullptr;
        if (on) {
            // Must be taken before the preset and the resolution below change the record.
            perf.potatoPrev = core::PotatoPrev {
                .flags = perf.flags,
                .smooth = has_smooth_textures(system.smooth_textures),
                .resolution = perf.resolution,
            };
            apply_flag_preset(perf, "potato");
            // A resolution already chosen is kept.
            if (!perf.resolution)
                perf.resolution = potato_resolution(system.displays);
            perf.potato = true;
            smooth_wanted = true;
        } else {
            // Taking the value out also clears it, so the saved record keeps no stale copy.
            auto previous = std::exchange(perf.potatoPrev, std::nullopt);
            perf.flags.clear();
            if (previous)
                perf.flags = std::move(previous->flags);
            perf.resolution = previous ? previous->resolution : std::nullopt;
            perf.preset.clear();
            perf.potato = false;
            smooth_wanted = previous && previous->smooth;
        }
        if (auto saved = core::save_perf(perf); !saved)
            return std::unexpected(saved.error());
    }
    if (auto switched = set_smooth_textures(system.smooth_textures, smooth_wanted); !switched)
        return std::unexpected(switched.error());
    return null_reply(write_client_app_settings(system.environment));
}

} // namespace perf
