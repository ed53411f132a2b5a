/*
 * Draws the built-in cursor shapes and checks them against known geometry. Some tests compare
 * chosen pixels with exact colours, others sweep the whole 64 x 64 image for paint outside a
 * shape's bounds. The sweeps rest on the sample grid: four by four samples per pixel, at offsets
 * 0.125 to 0.875, measured from the image centre at 32.
 */
#include "gfx/cursor_shapes.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using Pixel = std::array<std::uint8_t, 4>;

constexpr Pixel WHITE { 255, 255, 255, 255 };
constexpr Pixel OUTLINE { 0, 0, 0, 216 }; // all 16 samples in the outline band: 0.85 × 255
constexpr Pixel CLEAR { 0, 0, 0, 0 };

Pixel pixel_of(gfx::RgbaImage const& image, std::uint32_t column, std::uint32_t row)
{
    auto const* p = image.at(column, row);
    return { p[0], p[1], p[2], p[3] };
}

// A shape that can't be drawn is noted without stopping, as a fatal assertion can't be used in a
// function that returns a value.
gfx::RgbaImage draw(std::string_view id)
{
    auto image = gfx::draw_cursor_shape(id);
    EXPECT_TRUE(image.has_value()) << id;
    return image.value_or(gfx::RgbaImage {});
}

// The distance from the image centre of the sample of this pixel nearest to it.
double nearest_sample_radius(std::uint32_t column, std::uint32_t row)
{
    // Along one axis, pixels right of the centre are nearest at their first sample and those left
    // of it at their last: index 36 gives 36.125 - 32 = 4.125, and index 31 gives 32 - 31.875 =
    // 0.125.
    auto nearest = [](std::uint32_t index) {
        double const low = index + 0.125 - 32;
        double const high = index + 0.875 - 32;
        return low > 0 ? low : high < 0 ? -high : 0.0;
    };
    return std::hypot(nearest(column), nearest(row));
}

TEST(CursorShapes, ListsTheSevenShapesInOrder)
{
    std::vector<std::pair<std::string_view, std::string_view>> shapes;
    for (auto const& preset : gfx::CURSOR_PRESETS)
        shapes.emplace_back(preset.id, preset.name);
    EXPECT_EQ(shapes,
        (std::vector<std::pair<std::string_view, std::string_view>> { { "dot", "Dot" }, { "ring", "Ring" },
            { "cross", "Cross" }, { "diamond", "Diamond" }, { "chevron", "Chevron" }, { "tiny", "Tiny" },
            { "square", "Square" } }));
    // Ids match exactly: another case, an empty id or a trailing space finds nothing.
    EXPECT_FALSE(gfx::draw_cursor_shape("Dot").has_value());
    EXPECT_FALSE(gfx::draw_cursor_shape("").has_value());
    EXPECT_FALSE(gfx::find_cursor_preset("dot ").has_value());
}

TEST(CursorShapes, PixelsAtChosenPoints)
{
    struct Case {
        char const* shape;
        std::uint32_t column;
        std::uint32_t row;
        Pixel expected;
    };
    // Channels are cut down to whole numbers, not rounded. In the mixed ring pixel, alpha is 0.925
    // × 255 = 235.9, so 235, and white's share of the colour is 0.5 / 0.925, which times 255 is
    // 137.8, so 137.
    Case const cases[] = {
        { "dot", 31, 31, WHITE },
        { "dot", 32, 32, WHITE },
        { "dot", 31, 32, WHITE },
        { "dot", 36, 31, OUTLINE },
        { "dot", 38, 31, CLEAR },
        { "tiny", 31, 31, WHITE },
        { "tiny", 35, 31, CLEAR },
        { "ring", 32, 32, CLEAR },
        { "ring", 39, 31, WHITE },
        // Eight samples in the fill, eight in the outline: coverage 0.925.
        { "ring", 37, 30, { 137, 137, 137, 235 } },
        { "cross", 37, 31, WHITE },
        { "cross", 31, 37, WHITE },
        { "cross", 37, 33, OUTLINE },
        { "cross", 37, 35, CLEAR },
        { "cross", 42, 31, CLEAR },
        { "diamond", 32, 32, WHITE },
        { "diamond", 41, 31, CLEAR },
        { "chevron", 35, 32, WHITE },
        { "chevron", 32, 25, WHITE },
        { "chevron", 32, 32, CLEAR },
        { "square", 38, 32, WHITE },
        { "square", 32, 32, CLEAR },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.shape) + " at " + std::to_string(c.column) + ", " + std::to_string(c.row));
        EXPECT_EQ(pixel_of(draw(c.shape), c.column, c.row), c.expected);
    }
}

TEST(CursorShapes, DotsAreClearBeyondTheirOutline)
{
    struct Case {
        char const* shape;
        double limit;
    };
    // The limits are outer radii in pixels, with the outline included.
    for (auto const& c : { Case { "dot", 5.2 }, Case { "tiny", 3.0 } }) {
        SCOPED_TRACE(c.shape);
        auto const image = draw(c.shape);
        int clear = 0;
        for (std::uint32_t row = 0; row < 64; ++row) {
            for (std::uint32_t column = 0; column < 64; ++column) {
                // A pixel may only be required to be clear if even its nearest sample lies beyond
                // the limit, since one covered sample is enough to tint it.
                if (nearest_sample_radius(column, row) > c.limit) {
                    ASSERT_EQ(pixel_of(image, column, row), CLEAR) << column << ", " << row;
                    ++clear;
                }
            }
        }
        // Shows that the sweep really tested pixels: a disc of radius 5.2 covers about 85 of the
        // 4096, so far more than 3900 must count as outside.
        EXPECT_GT(clear, 3900);
    }
}

TEST(CursorShapes, ChevronDrawsNothingOutsideItsBand)
{
    auto const image = draw("chevron");
    for (std::uint32_t row = 0; row < 64; ++row) {
        // A row is outside if its lowest sample is above -7 or its highest is below 5. That makes
        // rows 0 to 24 and 37 to 63 empty.
        bool const outside = row + 0.875 - 32 < -7 || row + 0.125 - 32 > 5;
        bool any = false;
        for (std::uint32_t column = 0; column < 64; ++column)
            any = any || image.at(column, row)[3] != 0;
        // Checked both ways: rows 25 to 36 must each have some paint, so a chevron drawn too short
        // fails as well.
        EXPECT_EQ(any, !outside) << "row " << row;
    }
}

} // namespace
