// The smooth-textures transform over a set of 2048 × 2048 stock textures, beside libsquish alone
// compressing the same flat levels, on every core and on one. Each reports the bytes of texture it
// produces per second.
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

// One input of both benchmarks. The fourcc goes into the DDS header while format decides the level
// sizes, so the two must name the same compression. The name matters too: colours() picks its rule
// from it. The bytes start empty and are filled by stock_set().
struct Stock {
    std::string name;
    std::string fourcc;
    gfx::BlockFormat format;
    std::string bytes;
};

constexpr std::uint32_t SIDE = 2048;
// A full chain for SIDE: 2048 is 2 to the 11th, so halving it down to 1 gives 12 levels. Changing
// one constant means changing the other.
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
        // The fixed seed gives the same blocks on every run, so the mean colours and the figures
        // stay comparable.
        std::mt19937_64 random(17);
        for (auto& texture : textures) {
            texture.bytes = test::stock_dds(SIDE, SIDE, LEVELS, texture.fourcc, "");
            std::uint32_t side = SIDE;
            for (std::uint32_t level = 0; level < LEVELS; ++level) {
                // A level is sized in whole blocks: 2048 × 2048 in BC1 is 512 × 512 blocks of 8
                // bytes, 2,097,152 bytes, and the 1 × 1 level still takes one block. Blocks are 8
                // or 16 bytes, so the 8-byte words below fill a level exactly.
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
            // Counts the bytes written rather than read; the sum runs over all iterations, as
            // SetBytesProcessed expects a total and divides it by the time.
            bytes += static_cast<std::int64_t>(out->size());
            benchmark::DoNotOptimize(out);
        }
    }
    state.SetBytesProcessed(bytes);
}

int squish_flags(gfx::BlockFormat format)
{
    // Anything but Bc1 is taken as DXT5, which holds for the two formats in stock_set(). No fit is
    // named, so libsquish uses its default cluster fit.
    return format == gfx::BlockFormat::Bc1 ? squish::kDxt1 : squish::kDxt5;
}

// The same colours the transform writes, worked out once outside the timing.
std::vector<std::array<std::uint8_t, 4>> const& colours()
{
    // Entry t belongs to texture t of stock_set(); libsquish() relies on the two lists having the
    // same order.
    static std::vector<std::array<std::uint8_t, 4>> const found = [] {
        std::vector<std::array<std::uint8_t, 4>> list;
        for (auto const& texture : stock_set()) {
            auto const layout = *gfx::read_dds_layout(texture.bytes);
            // Three of the six names contain "normal", "normaldetail" among them, and get the flat
            // normal that points straight out of the surface. The others get the mean over their
            // own blocks.
            list.push_back(texture.name.find("normal") != std::string::npos
                    ? std::array<std::uint8_t, 4> { 128, 128, 255, 255 }
                    : gfx::mean_colour(texture.bytes, layout));
        }
        return list;
    }();
    return found;
}

enum class Cores { All, One };

// libsquish compressing every level of every texture from a buffer filled with its colour: with
// all cores, its whole-image compressor (OpenMP); with one, its block compressor block by block.
void libsquish(benchmark::State& state, Cores cores)
{
    std::int64_t bytes = 0;
    for (auto _ : state) {
        for (std::size_t t = 0; t < stock_set().size(); ++t) {
            auto const& texture = stock_set()[t];
            int const flags = squish_flags(texture.format);
            std::size_t const block_size = gfx::block_bytes(texture.format);
            // The DDS magic and header take 128 bytes; the levels are appended behind them,
            // largest first.
            std::string out(texture.bytes.substr(0, 128));
            std::uint32_t side = SIDE;
            for (std::uint32_t level = 0; level < LEVELS; ++level) {
                // Allocating and filling this buffer is inside the timing, 16 MB for the largest
                // level.
                std::vector<std::uint8_t> pixels(std::size_t { side } * side * 4);
                for (std::size_t i = 0; i < pixels.size(); i += 4)
                    std::copy(colours()[t].begin(), colours()[t].end(), pixels.begin() + static_cast<std::ptrdiff_t>(i));
                std::string blocks(gfx::level_byte_size(side, side, texture.format), '\0');
                if (cores == Cores::All) {
                    squish::CompressImage(pixels.data(), static_cast<int>(side), static_cast<int>(side), blocks.data(), flags);
                } else {
                    // Rounds up, so that sides 2 and 1 still give one block; side 2048 gives 512.
                    // Levels are square, so the same count serves rows and columns.
                    std::uint32_t const across = (side + 3) / 4;
                    std::uint8_t block[64] = {};
                    for (std::uint32_t by = 0; by < across; ++by) {
                        for (std::uint32_t bx = 0; bx < across; ++bx) {
                            int mask = 0;
                            for (std::uint32_t py = 0; py < 4; ++py) {
                                for (std::uint32_t px = 0; px < 4; ++px) {
                                    std::uint32_t const x = bx * 4 + px;
                                    std::uint32_t const y = by * 4 + py;
                                    // Pixels beyond a level smaller than a block are neither read
                                    // nor marked. A 2 × 2 level sets bits 0, 1, 4 and 5, mask
                                    // 0x33; sides of 4 and more set all 16. CompressMasked ignores
                                    // the unmarked pixels.
                                    if (x < side && y < side) {
                                        std::copy_n(pixels.data() + (std::size_t { y } * side + x) * 4, 4, block + (py * 4 + px) * 4);
                                        mask |= 1 << (py * 4 + px);
                                    }
                                }
                            }
                            // Blocks lie row by row, as CompressImage also lays them out, so both
                            // paths fill the level alike.
                            squish::CompressMasked(block, mask, blocks.data() + (std::size_t { by } * across + bx) * block_size, flags);
                        }
                    }
                }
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
// Real time is needed here because the OpenMP workers' share would be missing from the main
// thread's CPU time.
BENCHMARK_CAPTURE(libsquish, all_cores, Cores::All)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(libsquish, one_core, Cores::One)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_MAIN();
