/*
 * Covers an image's sufficiently opaque pixels with rectangles. row_runs cuts a row into runs, and
 * shape_rects keeps one open band of equal rows, writing its rectangles when the runs change.
 */
#include "shell/drawn_shape.h"

namespace shell {

namespace {

// Half-open, so the width is to - from.
struct Run {
    std::int32_t from = 0;
    std::int32_t to = 0; // one past the last pixel
    bool operator==(Run const&) const = default;
};

std::vector<Run> row_runs(std::uint32_t const* row, int width, std::uint8_t least)
{
    std::vector<Run> runs;
    int x = 0;
    while (x < width) {
        while (x < width && (row[x] >> 24) < least)
            ++x;
        if (x == width)
            break;
        int const from = x;
        while (x < width && (row[x] >> 24) >= least)
            ++x;
        runs.push_back({ from, x });
    }
    return runs;
}

} // namespace

std::uint8_t least_alpha(DrawnShape shape)
{
    return shape == DrawnShape::Ink ? 1 : 192;
}

std::vector<ShapeRect> shape_rects(
    std::span<std::uint32_t const> pixels, int width, int height, int stride, std::uint8_t least)
{
    std::vector<ShapeRect> rects;
    if (width <= 0 || height <= 0 || stride < width || pixels.size() < static_cast<std::size_t>(stride) * height)
        return rects;
    // With 0, fully transparent pixels would count too and the shape would be the whole image.
    if (least == 0)
        least = 1;
    std::vector<Run> band;
    int band_top = 0;
    auto close_band = [&](int bottom) {
        for (auto const& run : band)
            rects.push_back({ run.from, band_top, run.to - run.from, bottom - band_top });
    };
    for (int y = 0; y < height; ++y) {
        auto runs = row_runs(pixels.data() + static_cast<std::size_t>(y) * stride, width, least);
        // If rows 0 to 2 hold the run 2 to 5 and row 3 is empty, row 3 closes the band as x 2, y
        // 0, width 3, height 3.
        if (y > 0 && runs == band)
            continue;
        close_band(y);
        band = std::move(runs);
        band_top = y;
    }
    // The last band has no differing row after it to close it.
    close_band(height);
    return rects;
}

} // namespace shell
