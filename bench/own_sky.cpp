// A sky from the player's own six 2048 × 2048 pictures, read and scaled to the client's 1024 × 1024
// faces, in one run:
//   1. one face alone (read, decode, Lanczos-3 to 1024 × 1024), the floor of the six;
//   2. the six side by side, as a sky made from them reads them (gfx::load_images_square), set
//      beside the face alone (goal: at most 2×) and beside ImageMagick's `convert -resize` of the
//      same six pictures to 1024 × 1024 with the same filter, in one command;
//   3. the six one after another, as they were read before, for information;
//   4. the whole sky as the Mods page makes it (the six read side by side, then written as DDS
//      with their mipmaps), for information.
// Runs alternate, and medians are compared, so that other work on the machine weighs on all alike.
// The pictures are the built-in skies' faces drawn at 2048 × 2048 with a little noise, as PNG.
//
// Usage: own_sky [work folder] [rounds]   (default: $TMPDIR, 7 rounds)

#include "gfx/dds_writer.h"
#include "gfx/image_codecs.h"
#include "gfx/sky_render.h"
#include "gfx/square_image.h"

#include "bench_runs.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::run_tool;
using bench::seconds;

constexpr std::uint32_t PICTURE_SIDE = 2048;

std::vector<fs::path> write_pictures(fs::path const& folder)
{
    fs::create_directories(folder);
    std::vector<fs::path> paths;
    std::uint32_t state = 2024;
    for (auto const& face : gfx::SKY_FACES) {
        auto picture = gfx::render_sky_face(gfx::SKY_PRESETS[0].sky, face.face, PICTURE_SIDE);
        // A photograph's grain: without it the faces would compress and decode unlike a picture.
        for (auto& sample : picture.pixels) {
            state = state * 1664525u + 1013904223u;
            sample = static_cast<std::uint8_t>(std::clamp(int(sample) + int(state >> 29) - 3, 0, 255));
        }
        for (std::size_t i = 3; i < picture.pixels.size(); i += 4)
            picture.pixels[i] = 255;
        auto png = gfx::encode_png(picture);
        if (!png) {
            std::fprintf(stderr, "own_sky: %s\n", png.error().c_str());
            std::exit(1);
        }
        paths.push_back(folder / ("sky_" + std::string(face.key) + ".png"));
        std::ofstream(paths.back(), std::ios::binary) << *png;
    }
    return paths;
}

void print_row(char const* what, double ours, char const* beside, double theirs)
{
    std::printf("%-52s %8.0f ms   %-28s %8.0f ms   ratio %.2f\n", what, ours * 1000, beside, theirs * 1000, ours / theirs);
}

} // namespace

int main(int argc, char** argv)
{
    auto const folder = bench::start_bench(argc, argv, "own-sky", 7);
    auto const paths = write_pictures(folder.root / "pictures");
    // All six in one command, written out as raw pixels, as our faces are held: no encoder's time
    // on either side.
    std::vector<std::string> convert { "convert" };
    for (auto const& path : paths)
        convert.push_back(path.string());
    convert.insert(convert.end(), { "-filter", "Lanczos", "-resize", "1024x1024!" });
    convert.push_back("RGBA:" + (folder.root / "converted-%d.rgba").string());

    bool ok = true;
    auto one = [&] { ok = gfx::load_image_square(paths[0], gfx::SKY_FACE_SIDE).has_value() && ok; };
    auto six = [&] {
        for (auto const& face : gfx::load_images_square(paths, gfx::SKY_FACE_SIDE))
            ok = face.has_value() && ok;
    };
    auto in_turn = [&] {
        for (auto const& path : paths)
            ok = gfx::load_image_square(path, gfx::SKY_FACE_SIDE).has_value() && ok;
    };
    auto whole = [&] {
        for (auto const& face : gfx::load_images_square(paths, gfx::SKY_FACE_SIDE))
            ok = face.has_value() && !gfx::write_dds(*face).empty() && ok;
    };
    auto tool = [&] { ok = run_tool(convert) && ok; };

    std::vector<double> one_times, six_times, turn_times, whole_times, tool_times;
    for (int round = 0; round < folder.rounds; ++round) {
        one_times.push_back(seconds(one));
        six_times.push_back(seconds(six));
        tool_times.push_back(seconds(tool));
        turn_times.push_back(seconds(in_turn));
        whole_times.push_back(seconds(whole));
    }
    if (!ok) {
        std::fprintf(stderr, "own_sky: a picture could not be read, or convert failed\n");
        return 1;
    }
    std::printf("load average after: %s\n", bench::load_average().c_str());
    print_row("six 2048 x 2048 pictures to faces, side by side", median(six_times), "one face alone", median(one_times));
    print_row("six 2048 x 2048 pictures to faces, side by side", median(six_times), "convert -resize, the six", median(tool_times));
    print_row("six 2048 x 2048 pictures to faces, one after another", median(turn_times), "side by side", median(six_times));
    print_row("the whole sky (six faces read, then written as DDS)", median(whole_times), "six faces read", median(six_times));
    std::printf("(goal: side by side at most 2x one face alone)\n");
    fs::remove_all(folder.root);
    return 0;
}
