#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The visible shape of a see-through window, read from the pixels its page draws: what an X
// server without a compositing manager needs to show the window's transparent parts as the
// windows beneath instead of black.
namespace shell {

struct ShapeRect {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    bool operator==(ShapeRect const&) const = default;
};

// Which drawn pixels belong to the shape.
enum class DrawnShape {
    // Every pixel the page draws on, however faint: the crosshair, whose soft edges and chosen
    // opacity must all show.
    Ink,
    // The page's solid body without faint surroundings (a drop shadow, a glow): the panel's card.
    // Without a compositing manager a faint pixel cannot blend with what lies beneath and would
    // show as a dark smear.
    Body,
};

// The least alpha (0 to 255) of a pixel that belongs to the shape: 1 for Ink, 192 for Body (the
// panel's card is drawn at 88 % and its shadow, where it leaves the card, stays below 50 %).
[[nodiscard]] std::uint8_t least_alpha(DrawnShape);

// The rectangles covering every pixel of a 32-bit ARGB image (alpha in the top byte, as cairo's
// ARGB32 keeps it in native byte order) whose alpha is at least `least`. `stride` counts pixels per
// row (at least `width`). Rectangles come in bands, sorted by y then x, rows with the same runs
// joined into one band: the order the X Shape extension calls YXBanded. No pixel gives no rectangle.
[[nodiscard]] std::vector<ShapeRect> shape_rects(
    std::span<std::uint32_t const> pixels, int width, int height, int stride, std::uint8_t least);

} // namespace shell
