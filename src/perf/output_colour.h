#pragma once

#include "platform/colour_driver.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

// The colour presets through the display server's own pipeline, where no vendor library offers
// saturation: saturation through each output's colour-transformation matrix, contrast through its
// gamma ramp. What was there before is kept whole and put back bit for bit.
namespace perf {

// A 3 × 3 matrix, row by row, applied to a column of red, green and blue.
using Matrix3 = std::array<double, 9>;

// Rec. 709 luminance weights of linear-light red, green and blue.
inline constexpr std::array<double, 3> LUMA_WEIGHTS { 0.2126, 0.7152, 0.0722 };

// An S31.32 sign-magnitude entry as a number, and a number as the nearest entry (magnitudes past
// the format's range saturate).
[[nodiscard]] double matrix_entry_value(std::uint64_t entry);
[[nodiscard]] std::uint64_t matrix_entry(double value);

// Scales every colour's distance from the grey of the same luminance by `saturation` (1 leaves
// colours as they are, 0 makes them grey); greys, white included, stay as they are.
[[nodiscard]] Matrix3 saturation_matrix(double saturation);

// The saturation matrix applied after `before`.
[[nodiscard]] platform::ColourMatrix saturated(platform::ColourMatrix const& before, double saturation);

// Each channel's levels spread from mid-grey by `contrast` (1 leaves them), after `before`;
// levels stay within 0 to 65535 and a rising ramp stays rising.
[[nodiscard]] platform::GammaRamp contrasted(platform::GammaRamp const& before, double contrast);

// Whether some output offers a colour-transformation matrix, the saturation control.
[[nodiscard]] bool outputs_offer_saturation(platform::ColourDriver const&);

// The outputs' colours as they were before a change, handed over before any control changes.
using BeforeOutputChange = std::function<void(std::vector<platform::OutputColours> const&)>;

// Applies the saturation to every output with a matrix and, unless `contrast` is 1, the contrast
// to every output with a gamma ramp, through one connection; returns each changed output as it was
// before, with only the controls that changed. None when no output offers a matrix. A refused
// control is left alone and not reported. `before_change`, when given, first has every control
// about to change as it is.
[[nodiscard]] std::optional<std::vector<platform::OutputColours>> apply_to_outputs(
    platform::ColourDriver const&, double saturation, double contrast, BeforeOutputChange const& before_change = {});

// Puts back each output's recorded matrix and ramp through one connection; an output that is gone
// is skipped.
void restore_outputs(platform::ColourDriver const&, std::vector<platform::OutputColours> const& before);

} // namespace perf
