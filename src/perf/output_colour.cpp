/*
 * Turns a saturation and a contrast into edits of each output's colour matrix and gamma ramp, and
 * puts the old values back later. apply_to_outputs() reads the outputs, hands the old values to
 * the callback, then changes the controls and returns what to restore; restore_outputs() takes
 * that list. A matrix is decoded to doubles, multiplied and encoded again, while the old values
 * are kept in their stored form and never go through that rounding.
 */
#include "perf/output_colour.h"

#include <algorithm>
#include <cmath>

namespace perf {

namespace {

// Bit 63 holds the sign and the other 63 bits the magnitude, so a negative entry is not two's
// complement and can't be read by a cast to a signed integer.
constexpr std::uint64_t SIGN = std::uint64_t(1) << 63;
constexpr double ONE = 4294967296.0; // 2^32: the fixed-point scale
constexpr double LEVELS = 65535.0;

Matrix3 values_of(platform::ColourMatrix const& matrix)
{
    Matrix3 values {};
    for (std::size_t i = 0; i < values.size(); ++i)
        values[i] = matrix_entry_value(matrix.entries[i]);
    return values;
}

// `right` acts on the colour first and `left` on its result, so the order of the arguments
// matters.
Matrix3 product(Matrix3 const& left, Matrix3 const& right)
{
    Matrix3 result {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            for (int k = 0; k < 3; ++k)
                result[row * 3 + column] += left[row * 3 + k] * right[k * 3 + column];
    return result;
}

std::vector<std::uint16_t> contrasted_channel(std::vector<std::uint16_t> const& before, double contrast)
{
    std::vector<std::uint16_t> after;
    after.reserve(before.size());
    for (auto level : before) {
        // At contrast 1.2, level 49151 becomes about 0.5 + 1.2 × 0.25 = 0.8, stored as 52428,
        // while level 0 gives -0.1 and is clamped to 0. Without the clamp the result would not fit
        // in 16 bits.
        double const spread = 0.5 + contrast * (level / LEVELS - 0.5);
        after.push_back(static_cast<std::uint16_t>(std::lround(std::clamp(spread, 0.0, 1.0) * LEVELS)));
    }
    return after;
}

} // namespace

double matrix_entry_value(std::uint64_t entry)
{
    double const magnitude = static_cast<double>(entry & ~SIGN) / ONE;
    return (entry & SIGN) ? -magnitude : magnitude;
}

std::uint64_t matrix_entry(double value)
{
    // The magnitude is scaled apart from the sign: 1.5 becomes 6442450944, and -0.5 becomes
    // 2147483648 with bit 63 set.
    double const scaled = std::round(std::fabs(value) * ONE);
    // Past 2^63 the magnitude no longer fits beside the sign bit.
    std::uint64_t const magnitude = std::isnan(value) ? 0
        : scaled >= 9223372036854775807.0             ? ~SIGN
                                                      : static_cast<std::uint64_t>(scaled);
    // A zero is written without its sign, as the identity matrix has it.
    return value < 0 && magnitude != 0 ? magnitude | SIGN : magnitude;
}

// Each row sums to 1 because the weights do, which is what keeps greys unchanged. At saturation
// 1.5 the red row is 1.3937, -0.3576, -0.0361.
Matrix3 saturation_matrix(double saturation)
{
    Matrix3 matrix {};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            matrix[row * 3 + column] = (1 - saturation) * LUMA_WEIGHTS[column] + (row == column ? saturation : 0);
    return matrix;
}

platform::ColourMatrix saturated(platform::ColourMatrix const& before, double saturation)
{
    auto const values = product(saturation_matrix(saturation), values_of(before));
    platform::ColourMatrix after;
    for (std::size_t i = 0; i < values.size(); ++i)
        after.entries[i] = matrix_entry(values[i]);
    return after;
}

platform::GammaRamp contrasted(platform::GammaRamp const& before, double contrast)
{
    return { contrasted_channel(before.red, contrast), contrasted_channel(before.green, contrast),
        contrasted_channel(before.blue, contrast) };
}

bool outputs_offer_saturation(platform::ColourDriver const& driver)
{
    return std::ranges::any_of(
        driver.open_outputs()->outputs(), [](auto const& output) { return output.matrix.has_value(); });
}

std::optional<std::vector<platform::OutputColours>> apply_to_outputs(
    platform::ColourDriver const& driver, double saturation, double contrast, BeforeOutputChange const& before_change)
{
    auto const session = driver.open_outputs();
    auto const& outputs = session->outputs();
    if (std::ranges::none_of(outputs, [](auto const& output) { return output.matrix.has_value(); }))
        return std::nullopt;
    // What each output is about to have changed, as it is now.
    std::vector<platform::OutputColours> touched;
    // An output without a matrix can still be listed for its ramp, as long as another output has a
    // matrix.
    for (auto const& output : outputs) {
        platform::OutputColours controls { output.name, output.matrix, contrast != 1 ? output.ramp : std::nullopt };
        if (controls.matrix || controls.ramp)
            touched.push_back(std::move(controls));
    }
    // Called once, before the first control is set, so the old values can be stored even if the
    // changes below are cut short.
    if (before_change)
        before_change(touched);
    std::vector<platform::OutputColours> before;
    for (auto const& output : touched) {
        // Filled only with controls whose change succeeded, and with their old values, so a
        // restore won't write a control that was refused.
        platform::OutputColours changed { output.name, std::nullopt, std::nullopt };
        if (output.matrix && session->set_matrix(output.name, saturated(*output.matrix, saturation)))
            changed.matrix = output.matrix;
        if (output.ramp && session->set_ramp(output.name, contrasted(*output.ramp, contrast)))
            changed.ramp = output.ramp;
        if (changed.matrix || changed.ramp)
            before.push_back(std::move(changed));
    }
    return before;
}

void restore_outputs(platform::ColourDriver const& driver, std::vector<platform::OutputColours> const& before)
{
    // As with the vendor library, a control the server refuses now stays as it is: the restore
    // runs when the game has gone and has no one to tell.
    auto const session = driver.open_outputs();
    for (auto const& output : before) {
        if (output.matrix)
            (void)session->set_matrix(output.name, *output.matrix);
        if (output.ramp)
            (void)session->set_ramp(output.name, *output.ramp);
    }
}

} // namespace perf
