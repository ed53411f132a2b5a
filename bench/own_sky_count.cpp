// When the own sky's count ("Applying… n/6") tells each sixth of the wait, on six 2048 × 2048
// pictures as PNG, JPEG and WebP: the six made side by side into the sky's textures, as the Mods
// page makes them, the count taken as the page takes it from the work done. For every n, the
// median time it was told at (and its spread, lowest–highest) and its share of the whole wait.
// An even count tells n/6 near n sixths of the wait. Every round runs in a process of its own: a
// player presses "Apply skybox" once, and a process that made a sky before finds its memory
// already taken from the system, which makes the first stages look far quicker than they are.
//
// The pictures are the built-in skies' faces drawn at 2048 × 2048 with a little noise; ImageMagick's
// `convert` makes the JPEG and WebP copies of the PNGs.
//
// Usage: own_sky_count [work folder] [rounds]   (default: $TMPDIR, 7 rounds)

#include "gfx/sky_render.h"
#include "gfx/square_textures.h"

#include "bench_runs.h"
#include "sky_pictures.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::output_of;
using bench::run_tool;

constexpr std::uint32_t PICTURE_SIDE = 2048;
constexpr std::size_t STEPS = 6;

std::vector<fs::path> write_pictures(fs::path const& folder, std::string const& extension)
{
    std::vector<fs::path> paths;
    auto const pngs = bench::grainy_sky_pngs(PICTURE_SIDE);
    for (std::size_t face = 0; face < pngs.size(); ++face) {
        auto const stem = folder / ("sky_" + std::string(gfx::SKY_FACES[face].key));
        bench::write_file(stem.string() + ".png", pngs[face]);
        paths.emplace_back(stem.string() + "." + extension);
        if (extension != "png" && !run_tool({ "convert", stem.string() + ".png", "-quality", "90", paths.back() })) {
            std::fprintf(stderr, "own_sky_count: convert could not write %s\n", paths.back().c_str());
            std::exit(1);
        }
    }
    return paths;
}

// The milliseconds after the start at which 1/6 … 6/6 were told.
std::array<double, STEPS> one_run(std::vector<fs::path> const& paths)
{
    std::array<double, STEPS> at {};
    std::size_t told = 0;
    auto const start = std::chrono::steady_clock::now();
    auto const progressed = [&](std::uint64_t done, std::uint64_t total) {
        while (told < done * STEPS / total) {
            at[told++] = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        }
    };
    auto const textures = gfx::square_dds_textures(paths, gfx::SKY_FACE_SIDE, progressed);
    for (auto const& texture : textures) {
        if (!texture) {
            std::fprintf(stderr, "own_sky_count: %s\n", texture.error().c_str());
            std::exit(1);
        }
    }
    return at;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc > 2 && std::string_view(argv[1]) == "--one-run") {
        std::vector<fs::path> const paths(argv + 2, argv + argc);
        for (auto const at : one_run(paths))
            std::printf("%f\n", at);
        return 0;
    }
    auto const bench = bench::start_bench(argc, argv, "own_sky_count", 7);
    for (std::string const extension : { "png", "jpg", "webp" }) {
        auto const paths = write_pictures(bench.root / extension, extension);
        std::vector<std::string> command { "/proc/self/exe", "--one-run" };
        for (auto const& path : paths)
            command.push_back(path.string());
        std::array<std::vector<double>, STEPS> at;
        for (int round = 0; round < bench.rounds; ++round) {
            auto const run = output_of(command);
            if (!run) {
                std::fprintf(stderr, "own_sky_count: a round failed\n");
                return 1;
            }
            std::istringstream lines(*run);
            for (auto& told : at) {
                double value = 0;
                lines >> value;
                told.push_back(value);
            }
        }
        std::printf("%s, %d rounds: n/6 told at (ms, median [lowest–highest], share of the wait)\n", extension.c_str(),
            bench.rounds);
        auto const whole = median(at[STEPS - 1]);
        for (std::size_t n = 0; n < STEPS; ++n) {
            auto const [lowest, highest] = std::ranges::minmax(at[n]);
            std::printf("  %zu/6  %6.0f [%.0f–%.0f]  %3.0f %%\n", n + 1, median(at[n]), lowest, highest,
                100 * median(at[n]) / whole);
        }
    }
}
