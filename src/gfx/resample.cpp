#include "gfx/resample.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

namespace gfx {

namespace {

// The weights of one axis: target pixel i is made of the source pixels first[i] to
// first[i] + taps - 1, weighted by weights[i * taps + k] (zero past the edge of the source).
struct AxisWeights {
    std::size_t taps = 0;
    std::vector<std::uint32_t> first;
    std::vector<float> weights;
};

AxisWeights axis_weights(std::uint32_t source_size, std::uint32_t target_size, ResampleFilter filter)
{
    double const scale = static_cast<double>(source_size) / target_size;
    double const widen = std::max(scale, 1.0);
    double const reach = filter.support * widen;
    AxisWeights axis;
    axis.taps = std::min<std::size_t>(source_size, static_cast<std::size_t>(std::ceil(reach)) * 2 + 1);
    axis.first.resize(target_size);
    axis.weights.assign(std::size_t { target_size } * axis.taps, 0.0f);
    std::vector<double> raw(axis.taps);
    for (std::uint32_t i = 0; i < target_size; ++i) {
        double const centre = (i + 0.5) * scale;
        auto first = static_cast<std::int64_t>(std::max(0.0, std::floor(centre - reach)));
        first = std::min<std::int64_t>(first, source_size - static_cast<std::int64_t>(axis.taps));
        auto const end = std::min<std::int64_t>(source_size, first + static_cast<std::int64_t>(axis.taps));
        double sum = 0;
        for (std::int64_t j = first; j < end; ++j) {
            double const distance = (static_cast<double>(j) + 0.5 - centre) / widen;
            double const weight = std::abs(distance) < filter.support ? filter.kernel(distance) : 0.0;
            raw[static_cast<std::size_t>(j - first)] = weight;
            sum += weight;
        }
        axis.first[i] = static_cast<std::uint32_t>(first);
        float* weights = axis.weights.data() + std::size_t { i } * axis.taps;
        if (sum == 0) {
            // A kernel with holes: fall back on the nearest source pixel.
            auto const nearest = std::min<std::int64_t>(static_cast<std::int64_t>(centre), source_size - 1);
            weights[nearest - first] = 1.0f;
            continue;
        }
        for (std::int64_t j = first; j < end; ++j)
            weights[j - first] = static_cast<float>(raw[static_cast<std::size_t>(j - first)] / sum);
    }
    return axis;
}

std::uint8_t to_byte(float value)
{
    return static_cast<std::uint8_t>(std::clamp(value + 0.5f, 0.0f, 255.0f));
}

// One row of four-channel pixels scaled across to the target's width, as unrounded sums.
template<class Sample> void scale_across(Sample const* row, AxisWeights const& across, std::uint32_t width, float* out)
{
    for (std::uint32_t x = 0; x < width; ++x) {
        float const* weights = across.weights.data() + std::size_t { x } * across.taps;
        Sample const* pixel = row + std::size_t { across.first[x] } * 4;
        float sum[4] = {};
        for (std::size_t k = 0; k < across.taps; ++k) {
            for (int channel = 0; channel < 4; ++channel)
                sum[channel] += weights[k] * pixel[k * 4 + channel];
        }
        std::copy_n(sum, 4, out + std::size_t { x } * 4);
    }
}

// Down first: each target row is the weighted sum of its source rows, then scaled across. Holds
// one source-wide row of sums.
void resample_down_first(RgbaImage const& source, RgbaImage& target, AxisWeights const& across, AxisWeights const& down,
    RowsDone const& rows_done)
{
    std::vector<float> column(std::size_t { source.width } * 4);
    std::vector<float> row(std::size_t { target.width } * 4);
    for (std::uint32_t y = 0; y < target.height; ++y) {
        std::fill(column.begin(), column.end(), 0.0f);
        float const* weights = down.weights.data() + std::size_t { y } * down.taps;
        for (std::size_t k = 0; k < down.taps; ++k) {
            if (weights[k] == 0.0f)
                continue;
            std::uint8_t const* source_row = source.at(0, static_cast<std::uint32_t>(down.first[y] + k));
            for (std::size_t i = 0; i < column.size(); ++i)
                column[i] += weights[k] * source_row[i];
        }
        scale_across(column.data(), across, target.width, row.data());
        std::uint8_t* out = target.at(0, y);
        for (std::size_t i = 0; i < row.size(); ++i)
            out[i] = to_byte(row[i]);
        if (rows_done)
            rows_done(y + 1, target.height);
    }
}

// Across first: each source row is scaled across once and added, with its weight, into every
// target row it takes part in. Holds the target as sums and one target-wide row.
void resample_across_first(RgbaImage const& source, RgbaImage& target, AxisWeights const& across, AxisWeights const& down,
    RowsDone const& rows_done)
{
    std::size_t const row_floats = std::size_t { target.width } * 4;
    std::vector<float> sums(row_floats * target.height, 0.0f);
    std::vector<float> row(row_floats);
    std::uint32_t first_target = 0;
    for (std::uint32_t y = 0; y < source.height; ++y) {
        // Each target row takes consecutive source rows, and a later one never starts earlier.
        while (first_target < target.height && down.first[first_target] + down.taps <= y)
            ++first_target;
        if (first_target == target.height)
            break;
        if (rows_done)
            rows_done(y, source.height);
        if (down.first[first_target] > y)
            continue;
        scale_across(source.at(0, y), across, target.width, row.data());
        for (std::uint32_t t = first_target; t < target.height && down.first[t] <= y; ++t) {
            float const weight = down.weights[std::size_t { t } * down.taps + (y - down.first[t])];
            if (weight == 0.0f)
                continue;
            float* target_sums = sums.data() + std::size_t { t } * row_floats;
            for (std::size_t i = 0; i < row_floats; ++i)
                target_sums[i] += weight * row[i];
        }
    }
    for (std::size_t i = 0; i < sums.size(); ++i)
        target.pixels[i] = to_byte(sums[i]);
    if (rows_done)
        rows_done(source.height, source.height);
}

} // namespace

ResampleFilter triangle_filter()
{
    return { [](double distance) { return std::max(0.0, 1.0 - std::abs(distance)); }, 1.0 };
}

ResampleFilter lanczos3_filter()
{
    return { [](double distance) {
                auto const sinc = [](double x) {
                    if (x == 0)
                        return 1.0;
                    double const angle = std::numbers::pi * x;
                    return std::sin(angle) / angle;
                };
                return std::abs(distance) < 3.0 ? sinc(distance) * sinc(distance / 3.0) : 0.0;
            },
        3.0 };
}

RgbaImage resample(
    RgbaImage const& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter, RowsDone const& rows_done)
{
    RgbaImage target { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    if (target.pixels.empty() || source.pixel_count() == 0)
        return target;

    // Neither order keeps a scaled copy of every source row (a gigabyte for a 64 × 65,536 picture
    // scaled to 1024 × 1024): memory follows the target and one row. Sums stay floats to the end,
    // rounded once. The order is the one with less arithmetic: down first for tall pictures,
    // across first for wide ones.
    auto const across = axis_weights(source.width, width, filter);
    auto const down = axis_weights(source.height, height, filter);
    double const down_first_work = (static_cast<double>(source.width) * down.taps + static_cast<double>(width) * across.taps) * height;
    double const across_first_work = (static_cast<double>(source.height) * across.taps + static_cast<double>(height) * down.taps) * width;
    if (down_first_work <= across_first_work)
        resample_down_first(source, target, across, down, rows_done);
    else
        resample_across_first(source, target, across, down, rows_done);
    return target;
}

} // namespace gfx
