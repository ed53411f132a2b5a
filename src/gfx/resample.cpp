#include "gfx/resample.h"

#include <algorithm>
#include <cmath>
#include <memory>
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

RgbaImage resample(RgbaImage const& source, std::uint32_t width, std::uint32_t height, ResampleFilter filter)
{
    RgbaImage target { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    if (target.pixels.empty() || source.pixel_count() == 0)
        return target;

    // Across first: every source row becomes a row of the target's width, kept as floats so that
    // the second pass rounds only once. The buffer is filled whole, so it is not cleared first.
    auto const across = axis_weights(source.width, width, filter);
    std::size_t const row_floats = std::size_t { width } * 4;
    std::unique_ptr<float[]> rows(new float[row_floats * source.height]);
    for (std::uint32_t y = 0; y < source.height; ++y) {
        std::uint8_t const* source_row = source.at(0, y);
        float* out = rows.get() + y * row_floats;
        for (std::uint32_t x = 0; x < width; ++x) {
            float const* weights = across.weights.data() + x * across.taps;
            std::uint8_t const* pixel = source_row + std::size_t { across.first[x] } * 4;
            float sum[4] = {};
            for (std::size_t k = 0; k < across.taps; ++k) {
                for (int channel = 0; channel < 4; ++channel)
                    sum[channel] += weights[k] * pixel[k * 4 + channel];
            }
            std::copy_n(sum, 4, out + std::size_t { x } * 4);
        }
    }

    auto const down = axis_weights(source.height, height, filter);
    std::vector<float> sums(row_floats);
    for (std::uint32_t y = 0; y < height; ++y) {
        float const* weights = down.weights.data() + y * down.taps;
        std::fill(sums.begin(), sums.end(), 0.0f);
        for (std::size_t k = 0; k < down.taps; ++k) {
            float const weight = weights[k];
            float const* row = rows.get() + (down.first[y] + k) * row_floats;
            for (std::size_t i = 0; i < row_floats; ++i)
                sums[i] += weight * row[i];
        }
        std::uint8_t* out = target.at(0, y);
        for (std::size_t i = 0; i < row_floats; ++i)
            out[i] = to_byte(sums[i]);
    }
    return target;
}

} // namespace gfx
