#include "gfx/resample.h"

#include <gtest/gtest.h>

using gfx::RgbaImage;

namespace {

RgbaImage row_of(std::vector<std::uint8_t> const& values)
{
    RgbaImage image { static_cast<std::uint32_t>(values.size()), 1, {} };
    for (auto value : values)
        image.pixels.insert(image.pixels.end(), { value, value, value, 255 });
    return image;
}

std::vector<std::uint8_t> reds(RgbaImage const& image)
{
    std::vector<std::uint8_t> values;
    for (std::size_t i = 0; i < image.pixels.size(); i += 4)
        values.push_back(image.pixels[i]);
    return values;
}

} // namespace

TEST(TriangleResample, HalvesWithTentWeightsNormalisedAtTheEdges)
{
    struct Case {
        char const* what;
        std::vector<std::uint8_t> source;
        std::uint32_t width;
        std::vector<std::uint8_t> expected;
    };
    Case const cases[] = {
        // Inside: 1/8, 3/8, 3/8, 1/8. At the left edge only 3/8, 3/8, 1/8 remain: (0·3 + 80·3 + 160) / 7.
        { "four to two", { 0, 80, 160, 240 }, 2, { 57, 183 } },
        { "ramp keeps the midpoints", { 0, 10, 20, 30, 40, 50, 60, 70 }, 4, { 7, 25, 45, 63 } },
        { "flat stays flat", { 99, 99, 99, 99, 99 }, 2, { 99, 99 } },
        { "two to one averages", { 100, 201 }, 1, { 151 } },
        { "one stays", { 42 }, 1, { 42 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const result = gfx::resample(row_of(c.source), c.width, 1, gfx::triangle_filter());
        ASSERT_EQ(result.width, c.width);
        ASSERT_EQ(result.height, 1u);
        EXPECT_EQ(reds(result), c.expected);
    }
}

TEST(TriangleResample, TreatsEveryChannelAndAxisOnItsOwn)
{
    RgbaImage image { 2, 2, { 255, 0, 0, 0, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 0 } };
    auto const result = gfx::resample(image, 1, 1, gfx::triangle_filter());
    // Alpha is averaged like any channel: nothing is premultiplied.
    EXPECT_EQ(result.pixels, (std::vector<std::uint8_t> { 128, 128, 128, 128 }));

    auto const tall = gfx::resample(RgbaImage::filled(1, 9, { 1, 2, 3, 4 }), 1, 4, gfx::triangle_filter());
    EXPECT_EQ(tall.pixels, RgbaImage::filled(1, 4, { 1, 2, 3, 4 }).pixels);
}
