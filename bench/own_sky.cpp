// A sky from the player's own six 2048 × 2048 pictures, in one run:
//   1. the whole sky as the Mods page makes it (the six pictures read, scaled to 1024 × 1024 and
//      encoded as DDS with their mipmaps), the six files written out, beside ImageMagick's
//      `convert` making the same six DDS files, six commands started side by side (the goal: at
//      most 1.0×) and, for information, one after another. `convert` is asked for what the sky
//      is: Lanczos to 1024 × 1024 and BC1 ("dxt1"); its default mipmaps are the full chain
//      (11 levels, as ours), which the run checks in both files' headers. Ours runs in a process
//      of its own every round, as every convert does, so that no round finds the memory the last
//      one left behind (a player presses "Apply skybox" once, not seven times in a row);
//   2. the quality of both: every face's top level decoded and set against the picture scaled by
//      ImageMagick's Lanczos (the very input of its encoder, so a common reference that if
//      anything favours it), and against each side's own scaled picture (the encoder alone), as
//      PSNR over red, green and blue;
//   3. the peak memory of the whole sky, in those processes;
//   4. reading alone: one face, the six side by side (goal: at most 2× one face) and one after
//      another, and ImageMagick's `convert -resize` of the six in one command.
// Runs alternate, their order turning every round, and medians are compared, so that other work
// on the machine weighs on both sides alike; each figure comes with its spread (lowest–highest).
// The pictures are the built-in skies' faces drawn at 2048 × 2048 with a little noise, as PNG.
//
// Usage: own_sky [work folder] [rounds]   (default: $TMPDIR, 7 rounds)

#include "gfx/block_compression.h"
#include "gfx/dds_writer.h"
#include "gfx/image_codecs.h"
#include "gfx/sky_render.h"
#include "gfx/square_image.h"
#include "gfx/square_textures.h"

#include "bench_runs.h"
#include "sky_pictures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace {

namespace fs = std::filesystem;
using bench::median;
using bench::output_of;
using bench::run_tool;
using bench::seconds;

constexpr std::uint32_t PICTURE_SIDE = 2048;
constexpr std::uint32_t SIDE = gfx::SKY_FACE_SIDE;

fs::path picture_path(fs::path const& root, std::size_t face)
{
    return root / "pictures" / ("sky_" + std::string(gfx::SKY_FACES[face].key) + ".png");
}

fs::path output_path(fs::path const& root, char const* side, std::size_t face)
{
    return root / (side + std::to_string(face) + ".dds");
}

std::vector<fs::path> write_pictures(fs::path const& root)
{
    fs::create_directories(root / "pictures");
    std::vector<fs::path> paths;
    for (auto const& png : bench::grainy_sky_pngs(PICTURE_SIDE)) {
        paths.push_back(picture_path(root, paths.size()));
        std::ofstream(paths.back(), std::ios::binary) << png;
    }
    return paths;
}

std::string read_all(fs::path const& path)
{
    std::ifstream file(path, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return bytes.str();
}

std::uint32_t u32_at(std::string const& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0 && bytes.size() >= offset + 4; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// The largest level of a BC1 DDS texture of SIDE × SIDE, decoded with libsquish's own decoder.
std::vector<std::uint8_t> top_level(std::string const& dds)
{
    std::vector<std::uint8_t> pixels(std::size_t { SIDE } * SIDE * 4);
    if (dds.size() < gfx::DDS_HEADER_BYTES + std::size_t { SIDE } * SIDE / 2)
        return {};
    std::array<std::uint8_t, 64> block {};
    for (std::uint32_t by = 0; by < SIDE / 4; ++by) {
        for (std::uint32_t bx = 0; bx < SIDE / 4; ++bx) {
            auto const* bytes = reinterpret_cast<std::uint8_t const*>(dds.data()) + gfx::DDS_HEADER_BYTES
                + (std::size_t { by } * (SIDE / 4) + bx) * 8;
            gfx::decode_block(bytes, gfx::BlockFormat::Bc1, block);
            for (std::uint32_t row = 0; row < 4; ++row)
                std::copy_n(block.begin() + row * 16, 16,
                    pixels.begin() + ((std::size_t { by } * 4 + row) * SIDE + bx * 4) * 4);
        }
    }
    return pixels;
}

// Over red, green and blue of SIDE × SIDE RGBA pixels; 0 when either is missing.
double psnr(std::vector<std::uint8_t> const& decoded, std::uint8_t const* reference)
{
    if (decoded.size() != std::size_t { SIDE } * SIDE * 4 || reference == nullptr)
        return 0;
    double squared = 0;
    for (std::size_t i = 0; i < decoded.size(); ++i) {
        if (i % 4 == 3)
            continue;
        double const error = double(decoded[i]) - reference[i];
        squared += error * error;
    }
    double const mean = squared / (double(SIDE) * SIDE * 3);
    return 10 * std::log10(255.0 * 255.0 / mean);
}

struct Spread {
    double median, lowest, highest;
};

Spread spread_of(std::vector<double> const& values)
{
    return { median(values), *std::ranges::min_element(values), *std::ranges::max_element(values) };
}

void print_times(char const* what, std::vector<double> const& times)
{
    auto const s = spread_of(times);
    std::printf("  %-58s %7.0f ms  (%.0f–%.0f)\n", what, s.median * 1000, s.lowest * 1000, s.highest * 1000);
}

void print_ratio(char const* what, std::vector<double> const& ours, std::vector<double> const& theirs)
{
    std::vector<double> per_round;
    for (std::size_t i = 0; i < ours.size(); ++i)
        per_round.push_back(ours[i] / theirs[i]);
    auto const s = spread_of(per_round);
    std::printf("  %-58s ratio %.2f of medians; per round %.2f (%.2f–%.2f)\n", what, median(ours) / median(theirs),
        s.median, s.lowest, s.highest);
}

// The whole sky as the Mods page's "Apply skybox" makes its faces, from the pictures under
// `root`, written out as convert writes its. Prints the peak resident size it reached above what
// the process held when it began, in KiB; a face that fails leaves its file out, which the
// quality check reports.
int whole_sky(fs::path const& root)
{
    long const before = bench::status_kib("VmRSS:");
    std::vector<fs::path> paths;
    for (std::size_t face = 0; face < gfx::SKY_FACES.size(); ++face)
        paths.push_back(picture_path(root, face));
    auto textures = gfx::square_dds_textures(paths, SIDE, [](std::uint64_t, std::uint64_t) {});
    for (std::size_t face = 0; face < textures.size(); ++face) {
        if (textures[face])
            std::ofstream(output_path(root, "ours-", face), std::ios::binary) << *textures[face];
    }
    std::printf("%ld\n", bench::status_kib("VmHWM:") - before);
    return 0;
}

// Starts every command at once and waits for all; false when any fails.
bool run_side_by_side(std::vector<std::vector<std::string>> const& commands)
{
    std::vector<std::jthread> runs;
    std::vector<char> ok(commands.size(), 0);
    for (std::size_t i = 0; i < commands.size(); ++i)
        runs.emplace_back([&, i] { ok[i] = run_tool(commands[i]); });
    runs.clear();
    return std::ranges::all_of(ok, [](char each) { return each != 0; });
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == "--whole-sky")
        return whole_sky(argv[2]);
    auto const folder = bench::start_bench(argc, argv, "own-sky", 7);
    auto const paths = write_pictures(folder.root);
    auto const reference_path
        = [&](std::size_t i) { return folder.root / ("reference-" + std::to_string(i) + ".rgba"); };

    std::vector<std::vector<std::string>> to_dds, to_reference;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        to_dds.push_back({ "convert", paths[i].string(), "-filter", "Lanczos", "-resize", "1024x1024!", "-define",
            "dds:compression=dxt1", "DDS:" + output_path(folder.root, "theirs-", i).string() });
        to_reference.push_back({ "convert", paths[i].string(), "-filter", "Lanczos", "-resize", "1024x1024!", "-depth",
            "8", "RGBA:" + reference_path(i).string() });
    }
    // All six in one command, written out as raw pixels, as our faces are held: no encoder's time
    // on either side.
    std::vector<std::string> resize_six { "convert" };
    for (auto const& path : paths)
        resize_six.push_back(path.string());
    resize_six.insert(resize_six.end(), { "-filter", "Lanczos", "-resize", "1024x1024!" });
    resize_six.push_back("RGBA:" + (folder.root / "converted-%d.rgba").string());

    bool ok = run_side_by_side(to_reference);
    // In a process of its own every round, as every convert is, so that no round finds the memory
    // the last one left behind (a player presses "Apply skybox" once, not seven times in a row).
    std::vector<double> peaks;
    auto const whole = [&] {
        auto const peak_kib = output_of({ "/proc/self/exe", "--whole-sky", folder.root.string() });
        ok = peak_kib.has_value() && ok;
        peaks.push_back(peak_kib ? std::atof(peak_kib->c_str()) / 1024.0 : -1);
    };
    auto theirs_side_by_side = [&] { ok = run_side_by_side(to_dds) && ok; };
    auto theirs_in_turn = [&] {
        for (auto const& command : to_dds)
            ok = run_tool(command) && ok;
    };
    auto one = [&] { ok = gfx::load_image_square(paths[0], SIDE).has_value() && ok; };
    auto six = [&] {
        for (auto const& face : gfx::load_images_square(paths, SIDE))
            ok = face.has_value() && ok;
    };
    auto read_in_turn = [&] {
        for (auto const& path : paths)
            ok = gfx::load_image_square(path, SIDE).has_value() && ok;
    };
    auto resize_tool = [&] { ok = run_tool(resize_six) && ok; };

    std::vector<double> whole_times, side_times, turn_times, one_times, six_times, read_turn_times, resize_times;
    for (int round = 0; round < folder.rounds; ++round) {
        if (round % 2 == 0) {
            whole_times.push_back(seconds(whole));
            side_times.push_back(seconds(theirs_side_by_side));
        } else {
            side_times.push_back(seconds(theirs_side_by_side));
            whole_times.push_back(seconds(whole));
        }
        turn_times.push_back(seconds(theirs_in_turn));
        one_times.push_back(seconds(one));
        six_times.push_back(seconds(six));
        resize_times.push_back(seconds(resize_tool));
        read_turn_times.push_back(seconds(read_in_turn));
    }
    if (!ok) {
        std::fprintf(stderr, "own_sky: a picture could not be read, or convert failed\n");
        return 1;
    }
    std::printf("load average after: %s\n\n", bench::load_average().c_str());

    std::printf("the whole sky: six 2048 x 2048 pictures to 1024 x 1024 DDS faces (BC1, full mipmaps)\n");
    print_times("ours", whole_times);
    print_times("convert x 6, side by side", side_times);
    print_times("convert x 6, one after another", turn_times);
    print_ratio("ours beside convert x 6 side by side (goal: at most 1.0)", whole_times, side_times);
    print_ratio("ours beside convert x 6 one after another", whole_times, turn_times);
    auto const peak = spread_of(peaks);
    std::printf("  peak memory of the whole sky: +%.1f MB (%.1f–%.1f)\n\n", peak.median, peak.lowest, peak.highest);

    std::printf("quality of the top level, PSNR over R, G, B in dB (higher is better)\n");
    std::printf(
        "  %-4s %-9s %-12s %-12s %-14s %s\n", "face", "mipmaps", "ours vs IM", "IM vs IM", "ours vs own", "margin");
    double least_margin = 1e9;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        auto const ours = read_all(output_path(folder.root, "ours-", i));
        auto const theirs = read_all(output_path(folder.root, "theirs-", i));
        auto const reference = read_all(reference_path(i));
        auto const own_scaled = gfx::load_image_square(paths[i], SIDE);
        auto const* reference_pixels = reference.size() == std::size_t { SIDE } * SIDE * 4
            ? reinterpret_cast<std::uint8_t const*>(reference.data())
            : nullptr;
        auto const ours_decoded = top_level(ours);
        double const ours_common = psnr(ours_decoded, reference_pixels);
        double const theirs_common = psnr(top_level(theirs), reference_pixels);
        double const ours_own = own_scaled ? psnr(ours_decoded, own_scaled->pixels.data()) : 0;
        double const margin = std::min(ours_common, ours_own) - theirs_common;
        least_margin = std::min(least_margin, margin);
        std::printf("  %-4s %2u / %-4u %8.3f     %8.3f     %8.3f       %+.3f\n",
            std::string(gfx::SKY_FACES[i].key).c_str(), u32_at(ours, 28), u32_at(theirs, 28), ours_common,
            theirs_common, ours_own, margin);
    }
    std::printf("  (\"vs IM\": against ImageMagick's Lanczos scaling of the picture, the input of its encoder;\n"
                "   \"ours vs own\": against our own scaling, the input of ours; margin: the lower of ours less\n"
                "   theirs. Least margin %+.3f dB: %s)\n\n",
        least_margin, least_margin >= 0 ? "no face worse than ImageMagick's" : "WORSE than ImageMagick's");

    std::printf("reading alone: six 2048 x 2048 pictures to 1024 x 1024 faces\n");
    print_times("one face alone", one_times);
    print_times("the six side by side", six_times);
    print_times("the six one after another", read_turn_times);
    print_times("convert -resize of the six, in one command", resize_times);
    print_ratio("side by side beside one face alone (goal: at most 2.0)", six_times, one_times);
    print_ratio("side by side beside convert -resize", six_times, resize_times);
    fs::remove_all(folder.root);
    return 0;
}
