// The smooth-textures transform over a set of 2048 × 2048 stock textures, beside libsquish alone
// compressing the same flat levels (its whole-image compressor, on every core through OpenMP).
// Both report the bytes of texture they produce per second.
//
//   build/release/bench/smooth_textures_bench --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

#include "gfx/block_compression.h"
#include "gfx/flat_texture.h"
#include "gfx/smooth_textures.h"
#include "gfx/stock_dds.h"

#include <benchmark/benchmark.h>
#include <squish.h>

#include <random>

namespace {

struct Stock {
    std::string name;
    std::string fourcc;
    gfx::BlockFormat format;
    std::string bytes;
};

constexpr std::uint32_t SIDE = 2048;
constexpr std::uint32_t LEVELS = 12;

// Random bytes are valid blocks of every format, and give a mean that is not a trivial colour.
std::vector<Stock> const& stock_set()
{
    static std::vector<Stock> const set = [] {
        std::vector<Stock> textures {
            { "plastic/diffuse.dds", "DXT1", gfx::BlockFormat::Bc1, {} },
            { "plastic/normal.dds", "DXT5", gfx::BlockFormat::Bc3, {} },
            { "plastic/normaldetail.dds", "DXT5", gfx::BlockFormat::Bc3, {} },
            { "studs.dds", "DXT5", gfx::BlockFormat::Bc3, {} },
            { "water/diffuse.dds", "DXT1", gfx::BlockFormat::Bc1, {} },
            { "water/normal.dds", "DXT5", gfx::BlockFormat::Bc3, {} },
        };
        std::mt19937_64 random(17);
        for (auto& texture : textures) {
            texture.bytes = test::stock_dds(SIDE, SIDE, LEVELS, texture.fourcc, "");
            std::uint32_t side = SIDE;
            for (std::uint32_t level = 0; level < LEVELS; ++level) {
                auto const size = gfx::level_byte_size(side, side, texture.format);
                for (std::uint64_t i = 0; i < size; i += 8) {
                    auto const word = random();
                    texture.bytes.append(reinterpret_cast<char const*>(&word), 8);
                }
                side = std::max(1u, side / 2);
            }
        }
        return textures;
    }();
    return set;
}

void smooth_textures(benchmark::State& state)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (auto const& texture : stock_set()) {
            auto out = gfx::smooth_texture(texture.bytes, texture.name);
            bytes += static_cast<std::int64_t>(out->size());
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(bytes);
}

int squish_flags(gfx::BlockFormat format)
{
    return format == gfx::BlockFormat::Bc1 ? squish::kDxt1 : squish::kDxt5;
}

void libsquish_alone(benchmark::State& state)
{
    // The same colours the transform writes, worked out once outside the timing.
    std::vector<std::array<std::uint8_t, 4>> colours;
    for (auto const& texture : stock_set()) {
        auto const layout = *gfx::read_dds_layout(texture.bytes);
        colours.push_back(texture.name.find("normal") != std::string::npos
                ? std::array<std::uint8_t, 4> { 128, 128, 255, 255 }
                : gfx::mean_colour(texture.bytes, layout));
    }
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t t = 0; t < stock_set().size(); ++t) {
            auto const& texture = stock_set()[t];
            std::string out(texture.bytes.substr(0, 128));
            std::uint32_t side = SIDE;
            for (std::uint32_t level = 0; level < LEVELS; ++level) {
                std::vector<std::uint8_t> pixels(std::size_t { side } * side * 4);
                for (std::size_t i = 0; i < pixels.size(); i += 4)
                    std::copy(colours[t].begin(), colours[t].end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));
                std::string blocks(gfx::level_byte_size(side, side, texture.format), '\0');
                squish::CompressImage(pixels.data(), static_cast<int>(side), static_cast<int>(side), blocks.data(),
                    squish_flags(texture.format));
                out += blocks;
                side = std::max(1u, side / 2);
            }
            bytes += static_cast<std::int64_t>(out.size());
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(bytes);
}

} // namespace

BENCHMARK(smooth_textures)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(libsquish_alone)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
