#pragma once

#include "core/clock.h"
#include "perf/command_result.h"
#include "platform/colour_driver.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// The colour presets for game sessions, which change the saturation (and for "cinematic" the
// contrast) of every display through the graphics driver, and put the colours back afterwards.
namespace perf {

inline constexpr char const* NO_SATURATION_CONTROL
    = "This graphics driver doesn't expose a saturation setting Vask can use.";
inline constexpr char const* UNKNOWN_COLOUR_PRESET = "Unknown colour preset";
inline constexpr std::chrono::seconds COLOUR_PREVIEW_TIME { 3 };

// The colours before a preset, for `restore_colour`.
struct ColourState {
    // Through the vendor library: its saturation, and its contrast when it offers a usable one.
    std::int32_t saturation = 0;
    std::optional<std::int32_t> contrast;
    // Through the display server instead (set when no vendor library offers saturation): each
    // output the preset changed, with the controls it changed as they were.
    std::optional<std::vector<platform::OutputColours>> outputs;
    bool operator==(ColourState const&) const = default;
};

// The saturation and contrast factors of "flat", "vivid" and "cinematic" (exact names).
[[nodiscard]] std::optional<std::pair<float, float>> colour_preset_factors(std::string_view name);

// The default moved by `factor` of its distance to the maximum (positive) or minimum (negative),
// worked in single precision, rounded half away from zero and saturated to 32 bits.
[[nodiscard]] std::int32_t preset_value(platform::ColourRange const&, float factor);

// Whether the presets can be shown: the vendor library offers a usable saturation range, or an
// output of the display server a colour-transformation matrix.
[[nodiscard]] bool colour_presets_available(platform::ColourDriver const&);

// The usable range (min < max) of the first display that reports one, or none.
[[nodiscard]] std::optional<platform::ColourRange> read_display_colour(
    platform::ColourDriver const&, platform::ColourType);

// Sets `value` on every display that has a usable range for the type, clamped into that
// display's own range.
void set_display_colour(platform::ColourDriver const&, platform::ColourType, std::int32_t value);

// Colour changes of this process hold this lock from a preset's apply to its restore, so that a
// preview and a game session never each remember the other's preset as the colours to go back
// to. `apply_colour_preset` and `restore_colour` do not take it themselves: the caller holds it
// across the pair.
[[nodiscard]] std::unique_lock<std::timed_mutex> hold_display_colour();

// The colours as they are, handed over before a preset changes any of them.
using BeforeColourChange = std::function<void(ColourState const&)>;

// Applies a preset to every display and returns the colours from before, or none (a name that
// is none of the presets, or no usable saturation control). The vendor library serves when it
// offers saturation; otherwise the display server's outputs do, with the preset's factors taken
// as the share of the default to add (vivid's 0.5 gives saturation × 1.5), as they come out of
// the vendor's usual 0 to 200 range around 100. Either is opened once for the whole change.
// `before_change`, when given, first has the colours as they are, so that a caller can record
// what to put back before anything needs putting back. Any thread.
[[nodiscard]] std::optional<ColourState> apply_colour_preset(
    platform::ColourDriver const&, std::string_view name, BeforeColourChange const& before_change = {});

// Puts the colours of `apply_colour_preset` back on every display: through the vendor library its
// saturation, and its contrast too when it was read, even if the preset left it alone; through the
// display server each changed matrix and ramp exactly as it was. Putting back colours that were
// never changed changes nothing.
void restore_colour(platform::ColourDriver const&, ColourState const&);

// The command `perf_colour`: stores the preset for game sessions ("" for none) without changing
// any colour now. Fails with UNKNOWN_COLOUR_PRESET or NO_SATURATION_CONTROL, storing nothing, or
// with the save's system error text.
[[nodiscard]] CommandResult perf_colour(platform::ColourDriver const&, std::string_view name);

// How long previews wait for a colour change already in force (another preview, or a game
// session) to end before giving up.
inline constexpr std::chrono::seconds COLOUR_PREVIEW_WAIT { 5 };
inline constexpr char const* COLOURS_IN_USE = "The display colours are in use by a game session. Try again after it.";

// The body of the command `perf_colour_preview`: shows the preset for COLOUR_PREVIEW_TIME, then
// puts the colours back, and answers null. Fails with NO_SATURATION_CONTROL (also for a name
// that is no preset), or with COLOURS_IN_USE after waiting `wait` for another colour change to
// end. Blocks its thread; run it on a blocking worker.
[[nodiscard]] CommandResult preview_colour_preset(platform::ColourDriver const&, std::string_view name,
    core::Clock& clock, std::chrono::milliseconds wait = COLOUR_PREVIEW_WAIT);

} // namespace perf
