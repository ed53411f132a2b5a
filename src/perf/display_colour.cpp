/*
 * Moves the displays' saturation and contrast by a preset's factors and later puts the earlier
 * values back. A change first looks for a vendor range with room to move; only without one does it
 * turn to the display server's outputs, and the ColourState it returns tells restore_colour which
 * of the two routes to undo. Neither half of that pair takes the lock, so the caller must hold it
 * across both, as preview_colour_preset does.
 */
#include "perf/display_colour.h"

#include "perf/output_colour.h"
#include "perf/perf_record.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace perf {

namespace {

using platform::ColourType;

// One mutex for the process, built on first use. It isn't recursive: a thread that holds
// hold_display_colour must not call preview_colour_preset.
std::timed_mutex& colour_mutex()
{
    static std::timed_mutex mutex;
    return mutex;
}

std::optional<platform::ColourRange> usable_range(
    platform::ColourSession& session, ColourType type, platform::ColourDisplay display)
{
    auto range = session.get(type, display);
    // An inverted range would also make the std::clamp in set_on_every_display undefined.
    if (!range || range->min >= range->max)
        return std::nullopt;
    return range;
}

// The usable range of the first display that reports one.
std::optional<platform::ColourRange> first_range(platform::ColourSession& session, ColourType type)
{
    for (auto const& display : session.displays())
        if (auto range = usable_range(session, type, display))
            return range;
    return std::nullopt;
}

void set_on_every_display(platform::ColourSession& session, ColourType type, std::int32_t value)
{
    // The value may come from another display's range, so each display clamps it again: 150
    // becomes 100 where the maximum is 100.
    for (auto const& display : session.displays())
        if (auto range = usable_range(session, type, display))
            session.set(type, display, std::clamp(value, range->min, range->max));
}

std::int32_t saturate(double value)
{
    // NaN would pass through std::clamp unchanged, and casting it to an integer is undefined.
    if (std::isnan(value))
        return 0;
    return static_cast<std::int32_t>(std::clamp(value, double(std::numeric_limits<std::int32_t>::min()),
        double(std::numeric_limits<std::int32_t>::max())));
}

} // namespace

std::optional<std::pair<float, float>> colour_preset_factors(std::string_view name)
{
    if (name == "flat")
        return std::pair { -0.35f, 0.0f };
    if (name == "vivid")
        return std::pair { 0.5f, 0.0f };
    if (name == "cinematic")
        return std::pair { -0.15f, 0.15f };
    return std::nullopt;
}

std::int32_t preset_value(platform::ColourRange const& range, float factor)
{
    // Widened first, because the distance between two 32-bit values can overflow 32 bits. With a
    // range of 0 to 100, standard 50 and factor -0.35, the distance is 50, the product -17.5
    // rounds to -18 and the result is 32.
    auto const distance = factor >= 0 ? std::int64_t(range.max) - range.standard : std::int64_t(range.standard) - range.min;
    // Single precision on purpose: the presets' values are defined by float arithmetic, and a
    // product such as 50 × -0.35 lands on -17.5 only there.
    float const product = static_cast<float>(distance) * factor;
    return saturate(double(range.standard) + double(saturate(std::round(product))));
}

bool colour_presets_available(platform::ColourDriver const& driver)
{
    return read_display_colour(driver, ColourType::Saturation) || outputs_offer_saturation(driver);
}

std::optional<platform::ColourRange> read_display_colour(platform::ColourDriver const& driver, ColourType type)
{
    auto session = driver.open();
    return session ? first_range(*session, type) : std::nullopt;
}

void set_display_colour(platform::ColourDriver const& driver, ColourType type, std::int32_t value)
{
    if (auto session = driver.open())
        set_on_every_display(*session, type, value);
}

std::unique_lock<std::timed_mutex> hold_display_colour()
{
    return std::unique_lock(colour_mutex());
}

std::optional<ColourState> apply_colour_preset(
    platform::ColourDriver const& driver, std::string_view name, BeforeColourChange const& before_change)
{
    auto const factors = colour_preset_factors(name);
    if (!factors)
        return std::nullopt;
    auto session = driver.open();
    auto const saturation = session ? first_range(*session, ColourType::Saturation) : std::nullopt;
    if (!saturation) {
        // Closes the vendor session before the display server's outputs are changed.
        session.reset();
        // The factors become multipliers here: flat gives saturation 0.65, cinematic 0.85 with
        // contrast 1.15.
        auto before = apply_to_outputs(driver, 1.0 + factors->first, 1.0 + factors->second,
            [&](std::vector<platform::OutputColours> const& outputs) {
                if (before_change)
                    before_change(ColourState { 0, std::nullopt, outputs });
            });
        if (!before)
            return std::nullopt;
        return ColourState { 0, std::nullopt, std::move(*before) };
    }
    auto const contrast = first_range(*session, ColourType::Contrast);
    // Keeps the current values, not the defaults that preset_value starts from, so that a restore
    // brings back a setting the user had made.
    ColourState const before { saturation->current, contrast ? std::optional(contrast->current) : std::nullopt,
        std::nullopt };
    if (before_change)
        before_change(before);
    set_on_every_display(*session, ColourType::Saturation, preset_value(*saturation, factors->first));
    // A factor of 0 must skip the call: preset_value would return the default and overwrite the
    // user's own contrast.
    if (contrast && factors->second != 0)
        set_on_every_display(*session, ColourType::Contrast, preset_value(*contrast, factors->second));
    return before;
}

void restore_colour(platform::ColourDriver const& driver, ColourState const& state)
{
    // The saturation of such a state is only a filler 0, so this returns before it could reach the
    // vendor library.
    if (state.outputs) {
        restore_outputs(driver, *state.outputs);
        return;
    }
    auto session = driver.open();
    if (!session)
        return;
    set_on_every_display(*session, ColourType::Saturation, state.saturation);
    if (state.contrast)
        set_on_every_display(*session, ColourType::Contrast, *state.contrast);
}

CommandResult perf_colour(platform::ColourDriver const& driver, std::string_view name)
{
    // An empty name skips both checks, so a stored preset can be cleared even where no saturation
    // control exists.
    if (!name.empty()) {
        if (!colour_preset_factors(name))
            return std::unexpected(UNKNOWN_COLOUR_PRESET);
        if (!colour_presets_available(driver))
            return std::unexpected(NO_SATURATION_CONTROL);
    }
    return null_reply(update_perf([&](core::Perf& perf) { perf.colour = std::string(name); }));
}

CommandResult preview_colour_preset(
    platform::ColourDriver const& driver, std::string_view name, core::Clock& clock, std::chrono::milliseconds wait)
{
    // A name that is no preset changes nothing, so it need not wait for the colours.
    if (!colour_preset_factors(name))
        return std::unexpected(NO_SATURATION_CONTROL);
    // Deferred so that the wait below has a limit. The lock is released on return, after the
    // colours are restored.
    std::unique_lock hold(colour_mutex(), std::defer_lock);
    if (!hold.try_lock_for(wait))
        return std::unexpected(COLOURS_IN_USE);
    auto const before = apply_colour_preset(driver, name);
    if (!before)
        return std::unexpected(NO_SATURATION_CONTROL);
    clock.sleep_for(COLOUR_PREVIEW_TIME);
    restore_colour(driver, *before);
    return nullptr;
}

} // namespace perf
