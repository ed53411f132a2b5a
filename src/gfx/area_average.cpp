/*
 * Shrinks images by exact pixel coverage, one axis at a time. `shares` lists how much of each
 * source pixel falls in each target pixel; the reduction squeezes every source row through the
 * horizontal list into one buffer row, then adds that to the target rows through the vertical
 * list. Sums stay unrounded until all rows are in. `fit_within` stands apart and only computes a
 * size.
 */
#include "gfx/area_average.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace gfx {

namespace {

// One source pixel's share in one target pixel along one axis.
struct Share {
    std::uint32_t target;
    std::uint32_t source;
    double weight;
};

// Every (target, source, covered part) along an axis of `from` pixels reduced to `to`, ordered by
// source: the interval [t × step, (t + 1) × step) of the source belongs to target pixel t.
std::vector<Share> shares(std::uint32_t from, std::uint32_t to)
{
    // Reducing 5 to 2 gives a step of 2.5: target 0 takes pixels 0 and 1 whole and half of 2,
    // target 1 the other half, 3 and 4.
    std::vector<Share> list;
    double const step = static_cast<double>(from) / to;
    for (std::uint32_t t = 0; t < to; ++t) {
        double const start = t * step;
        // The last interval ends exactly at `from`, so rounding in the product can't cut the final
        // pixel short.
        double const end = t + 1 == to ? from : (t + 1) * step;
        auto const first = static_cast<std::uint32_t>(start);
        auto const last = std::min(from, static_cast<std::uint32_t>(std::ceil(end)));
        for (std::uint32_t s = first; s < last; ++s) {
            double const covered = std::min<double>(end, s + 1) - std::max<double>(start, s);
            if (covered > 0)
                list.push_back({ t, s, covered });
        }
    }
    // The vertical pass walks its list once, in step with the source rows; an entry out of order
    // would stall it.
    std::stable_sort(list.begin(), list.end(), [](Share const& a, Share const& b) { return a.source < b.source; });
    return list;
}

std::uint8_t channel(double value)
{
    return static_cast<std::uint8_t>(std::clamp(std::lround(value), 0L, 255L));
}

} // namespace

RgbaImage reduce_area_average(RgbaImage const& source, std::uint32_t width, std::uint32_t height)
{
    width = std::clamp<std::uint32_t>(width, 1, std::max<std::uint32_t>(source.width, 1));
    height = std::clamp<std::uint32_t>(height, 1, std::max<std::uint32_t>(source.height, 1));
    auto const across = shares(source.width, width);
    auto const down = shares(source.height, height);

    // Sums of alpha-weighted colour and of alpha, one target row at a time as the source rows
    // arrive: memory grows with the target, not the source.
    std::vector<double> sums(std::size_t { width } * height * 4, 0.0);
    std::vector<double> row(std::size_t { width } * 4);
    auto next_down = down.begin();
    for (std::uint32_t y = 0; y < source.height && next_down != down.end(); ++y) {
        std::fill(row.begin(), row.end(), 0.0);
        for (auto const& share : across) {
            auto const* pixel = source.at(share.source, y);
            // Weighting by alpha here is undone by the division by sum[3] below.
            double const alpha = pixel[3] * share.weight;
            auto* sum = row.data() + std::size_t { share.target } * 4;
            sum[0] += pixel[0] * alpha;
            sum[1] += pixel[1] * alpha;
            sum[2] += pixel[2] * alpha;
            sum[3] += alpha;
        }
        // One source row can feed several target rows: for 5 to 2, row 2 goes half into each.
        for (; next_down != down.end() && next_down->source == y; ++next_down) {
            auto* target_row = sums.data() + std::size_t { next_down->target } * width * 4;
            for (std::size_t i = 0; i < row.size(); ++i)
                target_row[i] += row[i] * next_down->weight;
        }
    }

    // Source pixels per target pixel, which is what the weights add up to: 6.25 for 5 × 5 to 2 ×
    // 2.
    double const area = (static_cast<double>(source.width) / width) * (static_cast<double>(source.height) / height);
    RgbaImage result { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    for (std::size_t i = 0; i < result.pixel_count(); ++i) {
        double const* sum = sums.data() + i * 4;
        auto* out = result.pixels.data() + i * 4;
        // Without any alpha there is no colour to recover; the zeros stay and 0 / 0 is avoided.
        if (sum[3] > 0) {
            out[0] = channel(sum[0] / sum[3]);
            out[1] = channel(sum[1] / sum[3]);
            out[2] = channel(sum[2] / sum[3]);
        }
        out[3] = channel(sum[3] / area);
    }
    return result;
}

FitSize fit_within(std::uint32_t width, std::uint32_t height, std::uint32_t limit)
{
    if (std::max(width, height) <= limit)
        return { width, height };
    double const ratio = std::min(static_cast<double>(limit) / width, static_cast<double>(limit) / height);
    auto scaled = [&](std::uint32_t side) {
        // With a limit of 1024, 4000 × 1 has ratio 0.256, and the short side would round to 0.
        return std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(side * ratio)));
    };
    return { scaled(width), scaled(height) };
}

} // namespace gfx
