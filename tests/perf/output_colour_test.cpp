#include "perf/output_colour.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

using perf::Matrix3;

constexpr std::uint64_t SIGN = std::uint64_t(1) << 63;
constexpr std::uint64_t ONE = std::uint64_t(1) << 32;

platform::ColourMatrix identity()
{
    return { { ONE, 0, 0, 0, ONE, 0, 0, 0, ONE } };
}

Matrix3 values(platform::ColourMatrix const& matrix)
{
    Matrix3 result {};
    for (std::size_t i = 0; i < 9; ++i)
        result[i] = perf::matrix_entry_value(matrix.entries[i]);
    return result;
}

std::vector<std::uint16_t> straight(std::size_t size)
{
    std::vector<std::uint16_t> ramp;
    for (std::size_t i = 0; i < size; ++i)
        ramp.push_back(static_cast<std::uint16_t>(i * 65535 / (size - 1)));
    return ramp;
}

TEST(OutputColourMatrix, EntriesAreSignMagnitudeFixedPoint)
{
    struct Case {
        double value;
        std::uint64_t entry;
    };
    Case const cases[] = {
        { 1.0, ONE },
        { 0.0, 0 },
        { -0.5, SIGN | (ONE / 2) },
        { -1.75, SIGN | (ONE + ONE / 2 + ONE / 4) },
        { 0.2126, 913110047 }, // 0.2126 × 2^32 is 913110047.13
        { 1.0 / ONE, 1 },
        // Past the format's range the magnitude saturates; the sign stays.
        { -1e30, SIGN | ~SIGN },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.value));
        EXPECT_EQ(perf::matrix_entry(c.value), c.entry);
        if (std::abs(c.value) < 1e9) {
            EXPECT_DOUBLE_EQ(perf::matrix_entry_value(c.entry), std::round(c.value * ONE) / ONE);
        }
    }
    // No negative zero: the identity has plain zeros, and so does a tiny negative number.
    EXPECT_EQ(perf::matrix_entry(-0.0), 0u);
    EXPECT_EQ(perf::matrix_entry(-1e-12), 0u);
    // A negative zero read from a driver is zero.
    EXPECT_EQ(perf::matrix_entry_value(SIGN), 0.0);
}

TEST(OutputColourMatrix, SaturationKeepsGreysAndLuminanceAndScalesColour)
{
    for (double saturation : { 0.0, 0.65, 0.85, 1.5 }) {
        SCOPED_TRACE(saturation);
        auto const m = perf::saturation_matrix(saturation);
        for (int row = 0; row < 3; ++row) {
            // A grey (equal channels), white included, comes out unchanged.
            EXPECT_NEAR(m[row * 3] + m[row * 3 + 1] + m[row * 3 + 2], 1.0, 1e-12);
        }
        for (int column = 0; column < 3; ++column) {
            // The luminance of any colour is kept: the weights times the matrix are the weights.
            double luma = 0;
            for (int row = 0; row < 3; ++row)
                luma += perf::LUMA_WEIGHTS[row] * m[row * 3 + column];
            EXPECT_NEAR(luma, perf::LUMA_WEIGHTS[column], 1e-12);
        }
        // Pure red moves from its grey (0.2126 in every channel) by the saturation.
        double const grey = perf::LUMA_WEIGHTS[0];
        EXPECT_NEAR(m[0], grey + saturation * (1 - grey), 1e-12);
        EXPECT_NEAR(m[3], grey - saturation * grey, 1e-12);
    }
    EXPECT_EQ(perf::saturation_matrix(0.0)[1], perf::LUMA_WEIGHTS[1]);
}

TEST(OutputColourMatrix, SaturationComesAfterTheMatrixInForce)
{
    // Saturation 1 writes the matrix in force back bit for bit.
    EXPECT_EQ(perf::saturated(identity(), 1.0), identity());
    platform::ColourMatrix odd;
    odd.entries = { ONE + 12345, SIGN | 777, 3, 0, ONE / 3, SIGN | 1, 5, 6, ONE * 2 };
    EXPECT_EQ(perf::saturated(odd, 1.0), odd);

    // On the identity, vivid writes the saturation matrix itself.
    auto const vivid = values(perf::saturated(identity(), 1.5));
    auto const wanted = perf::saturation_matrix(1.5);
    for (std::size_t i = 0; i < 9; ++i)
        EXPECT_NEAR(vivid[i], wanted[i], 1.0 / ONE) << i;
    // Off the diagonal its entries are negative, in sign-magnitude form.
    EXPECT_NE(perf::saturated(identity(), 1.5).entries[1] & SIGN, 0u);

    // A matrix in force (here one that halves blue) is kept under the saturation: S × before.
    platform::ColourMatrix half_blue = identity();
    half_blue.entries[8] = ONE / 2;
    auto const both = values(perf::saturated(half_blue, 0.65));
    auto const s = perf::saturation_matrix(0.65);
    for (int row = 0; row < 3; ++row) {
        EXPECT_NEAR(both[row * 3], s[row * 3], 1e-9);
        EXPECT_NEAR(both[row * 3 + 2], s[row * 3 + 2] * 0.5, 1e-9);
    }
}

TEST(OutputColourRamp, ContrastSpreadsFromMidGreyWithinRangeAndKeepsOrder)
{
    // A straight ramp of the size Xvfb has, a long one, and a dimmed one as a night light leaves.
    platform::GammaRamp dimmed { straight(256), straight(256), {} };
    for (auto level : straight(256))
        dimmed.blue.push_back(static_cast<std::uint16_t>(level * 0.6));
    platform::GammaRamp const ramps[] = { { straight(256), straight(256), straight(256) },
        { straight(1024), straight(1024), straight(1024) }, dimmed };
    for (auto const& before : ramps) {
        SCOPED_TRACE(before.red.size());
        EXPECT_EQ(perf::contrasted(before, 1.0), before);
        auto const after = perf::contrasted(before, 1.15);
        for (auto const* channel : { &after.red, &after.green, &after.blue }) {
            ASSERT_EQ(channel->size(), before.red.size());
            EXPECT_TRUE(std::is_sorted(channel->begin(), channel->end()));
        }
        // The ends clip at black and full; the middle stays.
        EXPECT_EQ(after.red.front(), 0);
        EXPECT_EQ(after.red.back(), 65535);
        EXPECT_NEAR(
            after.red[after.red.size() / 2], before.red[before.red.size() / 2], 0.15 * 65535 / before.red.size() + 1);
        // A quarter of the way up goes a little darker, three quarters a little brighter.
        auto const quarter = before.red.size() / 4;
        EXPECT_NEAR(after.red[quarter], 0.5 * 65535 + 1.15 * (before.red[quarter] - 0.5 * 65535), 1.0);
        EXPECT_LT(after.red[quarter], before.red[quarter]);
        EXPECT_GT(after.red[3 * quarter], before.red[3 * quarter]);
    }
    // Levels beyond full or below black after the spread are held there.
    platform::GammaRamp const extremes { { 0, 1000, 64535, 65535 }, { 0, 0, 0, 0 }, { 65535, 65535, 65535, 65535 } };
    auto const spread = perf::contrasted(extremes, 3.0);
    EXPECT_EQ(spread.red, (std::vector<std::uint16_t> { 0, 0, 65535, 65535 }));
    EXPECT_EQ(spread.green, (std::vector<std::uint16_t> { 0, 0, 0, 0 }));
    EXPECT_EQ(spread.blue, (std::vector<std::uint16_t> { 65535, 65535, 65535, 65535 }));
}

} // namespace
