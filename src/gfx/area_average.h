#pragma once

#include "gfx/rgba_image.h"

#include <cstdint>

namespace gfx {

// Reduces an image to `width` by `height` (each at least 1, neither above the source's) with a
// box filter: each target pixel is the average of the source pixels it covers, each weighted by
// the part of it that is covered. Colours are averaged by their alpha, so transparent pixels lend
// no colour to the edge of what they surround.
[[nodiscard]] RgbaImage reduce_area_average(RgbaImage const&, std::uint32_t width, std::uint32_t height);

// The size that fits an image within `limit` by `limit` keeping its aspect ratio: unchanged when
// it fits, else each side scaled by the smaller of limit / width and limit / height, rounded to
// the nearest whole number and at least 1.
struct FitSize {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(FitSize const&) const = default;
};
[[nodiscard]] FitSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t limit);

} // namespace gfx
