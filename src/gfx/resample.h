#pragma once

#include "gfx/rgba_image.h"

#include <cstdint>
#include <functional>

namespace gfx {

// A separable resampling kernel: its weight at a distance measured in target pixels, and how far
// from the centre that weight can be other than zero.
struct ResampleFilter {
    double (*kernel)(double distance);
    double support;
};

// The tent kernel 1 − |x| over −1 to 1: on a halving, each target pixel weighs the four nearest
// source pixels of each axis 1/8, 3/8, 3/8, 1/8.
[[nodiscard]] ResampleFilter triangle_filter();

// Lanczos with three lobes, sinc(x)·sinc(x/3) over −3 to 3, for scaling user images to the sizes
// the client wants: it keeps edges sharp where the tent blurs them, at the price of a little
// ringing (its negative lobes), which the final rounding clamps.
[[nodiscard]] ResampleFilter lanczos3_filter();

// Resizes the image to width × height, each axis on its own and each channel on its own (alpha
// is not premultiplied). When shrinking, the kernel is widened by the reduction so that every
// source pixel counts; near the edges the weights of the pixels inside are normalised to 1.
// Results are rounded to the nearest value and clamped to 0..255. A side of 0 gives an empty
// image; an empty source gives transparent black. Besides the result it holds at most the target
// again as floats, one row and the weights of each axis (a few per source pixel of a side).
// `rows_done`, when given, is told after every row the resampling goes through (the target's or
// the source's, whichever it goes by), with the rows done so far and the rows it goes through.
using RowsDone = std::function<void(std::uint32_t done, std::uint32_t rows)>;
[[nodiscard]] RgbaImage resample(
    RgbaImage const&, std::uint32_t width, std::uint32_t height, ResampleFilter, RowsDone const& rows_done = {});

} // namespace gfx
