#include "gfx/square_image.h"

#include "gfx/image_codecs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>

using gfx::RgbaImage;

namespace {

using Colour = std::array<std::uint8_t, 4>;

Colour colour_at(RgbaImage const& image, std::uint32_t x, std::uint32_t y)
{
    auto const* pixel = image.at(x, y);
    return { pixel[0], pixel[1], pixel[2], pixel[3] };
}

void write_png(std::filesystem::path const& path, RgbaImage const& image)
{
    auto png = gfx::encode_png(image);
    ASSERT_TRUE(png) << png.error();
    test::write_file(path, *png);
}

} // namespace

TEST(LoadImageSquare, StretchesEachAxisOnItsOwnWithoutCroppingOrPadding)
{
    test::TempDir temp;
    // 2048 × 512 in four quadrants: red | green over blue | white.
    RgbaImage wide { 2048, 512, {} };
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 2048; ++x) {
            Colour const colour = y < 256 ? (x < 1024 ? Colour { 255, 0, 0, 255 } : Colour { 0, 255, 0, 255 })
                                          : (x < 1024 ? Colour { 0, 0, 255, 255 } : Colour { 255, 255, 255, 255 });
            wide.pixels.insert(wide.pixels.end(), colour.begin(), colour.end());
        }
    }
    write_png(temp / "wide.png", wide);

    auto const square = gfx::load_image_square(temp / "wide.png", 1024);
    ASSERT_TRUE(square) << square.error();
    ASSERT_EQ(square->width, 1024u);
    ASSERT_EQ(square->height, 1024u);
    // Squeezed across, stretched down: each quadrant still fills a quarter, corners included.
    struct Case {
        std::uint32_t x, y;
        Colour colour;
    };
    Case const cases[] = {
        { 0, 0, { 255, 0, 0, 255 } },
        { 500, 500, { 255, 0, 0, 255 } },
        { 524, 500, { 0, 255, 0, 255 } },
        { 1023, 0, { 0, 255, 0, 255 } },
        { 0, 1023, { 0, 0, 255, 255 } },
        { 500, 524, { 0, 0, 255, 255 } },
        { 1023, 1023, { 255, 255, 255, 255 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(colour_at(*square, c.x, c.y), c.colour);
    }
    // The boundary falls between rows 511 and 512: the lobes make it a short soft edge there.
    EXPECT_GT(colour_at(*square, 100, 509)[0], 200);
    EXPECT_LT(colour_at(*square, 100, 514)[0], 55);
}

TEST(LoadImageSquare, TakesAnImageOfTheRightSizeUnchanged)
{
    test::TempDir temp;
    // Noise, which any filter would soften.
    RgbaImage noise { 64, 64, {} };
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 64 * 64 * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.pixels.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    write_png(temp / "noise.png", noise);
    auto const square = gfx::load_image_square(temp / "noise.png", 64);
    ASSERT_TRUE(square) << square.error();
    EXPECT_EQ(square->pixels, noise.pixels);

    auto const smaller = gfx::load_image_square(temp / "noise.png", 16);
    ASSERT_TRUE(smaller) << smaller.error();
    EXPECT_EQ(smaller->width, 16u);
    EXPECT_EQ(smaller->height, 16u);
}
