/*
 * Checks the shrinking of images by area average and the sizes that fit within a limit. Small
 * hand-made images go through reduce_area_average, and result pixels are read back as four bytes
 * and compared exactly, so rounding is checked too. fit_within is checked separately against a
 * table of sizes.
 */
#include "gfx/area_average.h"

#include <gtest/gtest.h>

namespace {

using gfx::RgbaImage;
using Pixel = std::array<std::uint8_t, 4>;

// One pixel high, so reducing it to height 1 leaves only the horizontal shares to work out.
RgbaImage row_of(std::vector<Pixel> const& pixels)
{
    RgbaImage image { static_cast<std::uint32_t>(pixels.size()), 1, {} };
    for (auto const& pixel : pixels)
        image.pixels.insert(image.pixels.end(), pixel.begin(), pixel.end());
    return image;
}

Pixel pixel(RgbaImage const& image, std::uint32_t x, std::uint32_t y)
{
    auto const* p = image.at(x, y);
    return { p[0], p[1], p[2], p[3] };
}

TEST(AreaAverage, AveragesWhatEachTargetPixelCovers)
{
    // Whole pixels: the left half red, the right half blue, each two pixels wide and high.
    RgbaImage quarters = RgbaImage::filled(4, 2, { 255, 0, 0, 255 });
    for (std::uint32_t y = 0; y < 2; ++y) {
        *quarters.at(2, y) = 0, quarters.at(2, y)[2] = 255;
        *quarters.at(3, y) = 0, quarters.at(3, y)[2] = 255;
    }
    auto halved = gfx::reduce_area_average(quarters, 2, 1);
    ASSERT_EQ(halved.width, 2u);
    ASSERT_EQ(halved.height, 1u);
    EXPECT_EQ(pixel(halved, 0, 0), (Pixel { 255, 0, 0, 255 }));
    EXPECT_EQ(pixel(halved, 1, 0), (Pixel { 0, 0, 255, 255 }));

    // Parts of pixels: three become two, so the middle one is shared half and half.
    // (0 + 90 / 2) / 1.5 = 30 and (90 / 2 + 180) / 1.5 = 150.
    auto const shared
        = gfx::reduce_area_average(row_of({ { 0, 0, 0, 255 }, { 90, 90, 90, 255 }, { 180, 180, 180, 255 } }), 2, 1);
    EXPECT_EQ(pixel(shared, 0, 0), (Pixel { 30, 30, 30, 255 }));
    EXPECT_EQ(pixel(shared, 1, 0), (Pixel { 150, 150, 150, 255 }));
}

TEST(AreaAverage, TransparentPixelsLendNoColour)
{
    // Colour is weighted by alpha: the clear pixel adds none, so red stays 255 instead of halving,
    // while alpha is the plain mean, 127.5, rounded to 128.
    auto const reduced = gfx::reduce_area_average(row_of({ { 255, 0, 0, 255 }, { 0, 0, 0, 0 } }), 1, 1);
    EXPECT_EQ(pixel(reduced, 0, 0), (Pixel { 255, 0, 0, 128 }));
    auto const clear = gfx::reduce_area_average(row_of({ { 9, 9, 9, 0 }, { 7, 7, 7, 0 } }), 1, 1);
    // With no alpha at all there is no weight to average colour by, so only the alpha is compared.
    EXPECT_EQ(pixel(clear, 0, 0)[3], 0);
}

TEST(AreaAverage, FitsWithinALimitKeepingTheAspectRatio)
{
    struct Case {
        std::uint32_t width, height;
        gfx::FitSize fit;
    };
    // Sizes already within 256 stay as they are. Otherwise the longer side becomes 256 and the
    // other is rounded, but to no less than 1: 257 x 10 gives 10 × 256 / 257 = 9.96, so 10, and
    // 3000 x 1 gives 0.09, so 1.
    Case const cases[] = {
        { 1000, 500, { 256, 128 } },
        { 200, 100, { 200, 100 } },
        { 256, 256, { 256, 256 } },
        { 3000, 1, { 256, 1 } },
        { 1, 3000, { 1, 256 } },
        { 257, 10, { 256, 10 } },
        { 8192, 8191, { 256, 256 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        EXPECT_EQ(gfx::fit_within(c.width, c.height, 256), c.fit);
    }
}

} // namespace
