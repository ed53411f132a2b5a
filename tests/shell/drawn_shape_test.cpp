#include "shell/drawn_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using shell::ShapeRect;

// An image from rows of characters: '#' opaque, '*' the panel's card (drawn at 88 %), '+' half
// covered, '.' faint, ' ' transparent.
std::vector<std::uint32_t> image(std::vector<std::string> const& rows, int stride)
{
    std::vector<std::uint32_t> pixels(rows.size() * stride, 0u);
    for (std::size_t y = 0; y < rows.size(); ++y) {
        for (std::size_t x = 0; x < rows[y].size(); ++x) {
            char const c = rows[y][x];
            std::uint32_t const alpha = c == '#' ? 255 : c == '*' ? 224 : c == '+' ? 128 : c == '.' ? 20 : 0;
            // Premultiplied white, as cairo keeps it; only the alpha decides.
            pixels[y * stride + x] = alpha << 24 | alpha << 16 | alpha << 8 | alpha;
        }
    }
    return pixels;
}

std::vector<ShapeRect> rects_of(std::vector<std::string> const& rows, std::uint8_t least, int padding = 0)
{
    int const width = static_cast<int>(rows.front().size());
    int const stride = width + padding;
    auto const pixels = image(rows, stride);
    return shell::shape_rects(pixels, width, static_cast<int>(rows.size()), stride, least);
}

TEST(DrawnShape, CoversExactlyThePixelsAtOrAboveTheThresholdInBands)
{
    auto const ink = shell::least_alpha(shell::DrawnShape::Ink);
    auto const body = shell::least_alpha(shell::DrawnShape::Body);
    struct Case {
        char const* what;
        std::vector<std::string> rows;
        std::uint8_t least;
        std::vector<ShapeRect> rects;
    };
    Case const cases[] = {
        { "nothing drawn", { "    ", "    " }, 1, {} },
        { "everything drawn", { "###", "###" }, 1, { { 0, 0, 3, 2 } } },
        // A plus sign: three bands, the middle one a single full-width run.
        { "cross", { " # ", "###", " # " }, 1, { { 1, 0, 1, 1 }, { 0, 1, 3, 1 }, { 1, 2, 1, 1 } } },
        // Two runs on each of two equal rows make one band of two rectangles, sorted by x.
        { "two bars", { "# #", "# #", "   " }, 1, { { 0, 0, 1, 2 }, { 2, 0, 1, 2 } } },
        // Rows that differ are not joined, even when one repeats later.
        { "alternating", { "## ", " ##", "## " }, 1, { { 0, 0, 2, 1 }, { 1, 1, 2, 1 }, { 0, 2, 2, 1 } } },
        { "faint pixels count for ink", { ".+*#" }, ink, { { 0, 0, 4, 1 } } },
        // The panel's body: the card and what is drawn on it, not the shadow around it.
        { "body without its shadow", { ".....", ".*#*.", ".+*+.", "....." }, body, { { 1, 1, 3, 1 }, { 2, 2, 1, 1 } } },
        { "a run reaching the right edge", { "  ##" }, 1, { { 2, 0, 2, 1 } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(rects_of(c.rows, c.least), c.rects);
        // Padding at the end of each row (cairo's stride) is never read as pixels.
        EXPECT_EQ(rects_of(c.rows, c.least, 3), c.rects);
    }
}

TEST(DrawnShape, RefusesAnImageSmallerThanItsSize)
{
    std::vector<std::uint32_t> const pixels(5, 0xFF000000u);
    EXPECT_TRUE(shell::shape_rects(pixels, 3, 2, 3, 1).empty());
    EXPECT_TRUE(shell::shape_rects(pixels, 3, 1, 2, 1).empty());
    EXPECT_TRUE(shell::shape_rects(pixels, 0, 1, 0, 1).empty());
    EXPECT_EQ(shell::shape_rects(pixels, 5, 1, 5, 1), (std::vector<ShapeRect> { { 0, 0, 5, 1 } }));
}

} // namespace
