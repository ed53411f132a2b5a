/*
 * Checks that picture files are loaded and scaled to a square of a given side, one at a time or as
 * a list. The tests write files into a temporary directory, load them back and compare pixels,
 * sizes or errors. One of them also measures peak memory, in a forked child that reads its own
 * figures from `/proc` and reports through a pipe, so it depends on Linux.
 */
#include "gfx/square_image.h"

#include "gfx/image_codecs.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using gfx::RgbaImage;

namespace {

using Colour = std::array<std::uint8_t, 4>;

Colour colour_at(RgbaImage const& image, std::uint32_t x, std::uint32_t y)
{
    auto const* pixel = image.at(x, y);
    return { pixel[0], pixel[1], pixel[2], pixel[3] };
}

// A failed assertion leaves only this helper; the test goes on and then fails when it loads the
// file.
void write_png(std::filesystem::path const& path, RgbaImage const& image)
{
    auto png = gfx::encode_png(image);
    ASSERT_TRUE(png) << png.error();
    test::write_file(path, *png);
}

// The most this process has held at once, in KiB, since the last `reset_peak_memory`.
long peak_memory_kib()
{
    // `VmHWM` is the peak resident size. Its label is six characters long, and `stol` skips the
    // blanks after it and stops before the unit. Without such a line the result is -1.
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::stol(line.substr(6));
    }
    return -1;
}

void reset_peak_memory()
{
    // Writing 5 sets the peak back to the present resident size. The temporary stream closes at
    // the end of the statement, so the write has reached the kernel before the function returns.
    std::ofstream("/proc/self/clear_refs") << "5";
}

TEST(LoadImageSquare, StretchesEachAxisOnItsOwnWithoutCroppingOrPadding)
{
    test::TempDir temp;
    // 2048 × 512 in four quadrants: red | green over blue | white.
    RgbaImage wide { 2048, 512, {} };
    // The image starts without pixel storage, so pixels are appended row by row, left to right,
    // instead of being set through `at`.
    for (std::uint32_t y = 0; y < 512; ++y) {
        for (std::uint32_t x = 0; x < 2048; ++x) {
            Colour const colour = y < 256 ? (x < 1024 ? Colour { 255, 0, 0, 255 } : Colour { 0, 255, 0, 255 })
                                          : (x < 1024 ? Colour { 0, 0, 255, 255 } : Colour { 255, 255, 255, 255 });
            wide.pixels.insert(wide.pixels.end(), colour.begin(), colour.end());
        }
    }
    write_png(temp / "wide.png", wide);

    auto const square = gfx::load_image_square(temp / "wide.png", 1024);
    ASSERT_TRUE(square) << square.error();
    ASSERT_EQ(square->width, 1024u);
    ASSERT_EQ(square->height, 1024u);
    // Squeezed across, stretched down: each quadrant still fills a quarter, corners included.
    struct Case {
        std::uint32_t x, y;
        Colour colour;
    };
    // Columns and rows 500 and 524 stay about twelve pixels away from the boundary at 512, clear
    // of the soft edge, so exact colours can be asked for.
    Case const cases[] = {
        { 0, 0, { 255, 0, 0, 255 } },
        { 500, 500, { 255, 0, 0, 255 } },
        { 524, 500, { 0, 255, 0, 255 } },
        { 1023, 0, { 0, 255, 0, 255 } },
        { 0, 1023, { 0, 0, 255, 255 } },
        { 500, 524, { 0, 0, 255, 255 } },
        { 1023, 1023, { 255, 255, 255, 255 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.x) + ", " + std::to_string(c.y));
        EXPECT_EQ(colour_at(*square, c.x, c.y), c.colour);
    }
    // The boundary falls between rows 511 and 512: the lobes make it a short soft edge there.
    EXPECT_GT(colour_at(*square, 100, 509)[0], 200);
    // Rows 509 and 514 are each the third from the boundary, and the limits mirror each other: 255
    // - 200 = 55.
    EXPECT_LT(colour_at(*square, 100, 514)[0], 55);
}

TEST(LoadImageSquare, TakesAnImageOfTheRightSizeUnchanged)
{
    test::TempDir temp;
    // Noise, which any filter would soften.
    RgbaImage noise { 64, 64, {} };
    // A fixed seed gives the same noise on each run. The unsigned product wraps by design, and the
    // top byte is used because the low bits of such a generator repeat quickly. Alpha is noise as
    // well, so colours must survive at low alpha too.
    std::uint32_t state = 12345;
    for (std::size_t i = 0; i < 64 * 64 * 4; ++i) {
        state = state * 1664525u + 1013904223u;
        noise.pixels.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    write_png(temp / "noise.png", noise);
    auto const square = gfx::load_image_square(temp / "noise.png", 64);
    ASSERT_TRUE(square) << square.error();
    EXPECT_EQ(square->pixels, noise.pixels);

    auto const smaller = gfx::load_image_square(temp / "noise.png", 16);
    ASSERT_TRUE(smaller) << smaller.error();
    EXPECT_EQ(smaller->width, 16u);
    EXPECT_EQ(smaller->height, 16u);
}

TEST(LoadImageSquare, ATallPictureTakesMemoryForItsPixelsNotForItsHeight)
{
    test::TempDir temp;
    // 64 × 65,536, red above blue: 16 MiB as RGBA, a few kilobytes as a file.
    constexpr std::uint32_t width = 64;
    constexpr std::uint32_t height = 65'536;
    auto tall = RgbaImage::filled(width, height, { 0, 0, 255, 255 });
    for (std::uint32_t y = 0; y < height / 2; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* pixel = tall.at(x, y);
            pixel[0] = 255;
            pixel[2] = 0;
        }
    }
    write_png(temp / "tall.png", tall);
    // The size is noted before the picture is released. Releasing it ahead of the fork keeps its
    // 16 MiB out of the child's starting figure.
    std::size_t const decoded_bytes = tall.pixels.size();
    tall = {};

    // Measured in a child of its own, so that nothing this process held before counts.
    int report[2];
    ASSERT_EQ(::pipe(report), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    // The child makes no test assertions; it only sends numbers for the parent to judge. It ends
    // with `_exit`, so no destructors run in it and `temp` is left to the parent.
    if (child == 0) {
        ::close(report[0]);
        // The order matters: reset the peak, note it, then load, so that only growth caused by the
        // load is reported.
        reset_peak_memory();
        long const before = peak_memory_kib();
        auto const square = gfx::load_image_square(temp / "tall.png", 1024);
        // -1 stays in place if loading fails or the colours are wrong, so a low figure counts only
        // when the picture was really scaled.
        long result[2] = { -1, 0 };
        if (square && colour_at(*square, 10, 10) == Colour { 255, 0, 0, 255 }
            && colour_at(*square, 1000, 1000) == Colour { 0, 0, 255, 255 })
            result[0] = peak_memory_kib() - before;
        (void)!::write(report[1], result, sizeof result);
        ::_exit(0);
    }
    ::close(report[1]);
    // The parent has closed its own writing end by now. If the child dies without reporting,
    // `read` then sees the end of the pipe and returns 0 instead of waiting for ever.
    long result[2] = { -1, 0 };
    auto const got = ::read(report[0], result, sizeof result);
    ::close(report[0]);
    // The child is reaped before the assertions, since a failing one would leave the test early.
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_EQ(got, static_cast<ssize_t>(sizeof result));
    ASSERT_GE(result[0], 0) << "the picture was not scaled to red above blue";
    // The decoded picture and the result with room to spare; scaling every source row across
    // first took a gigabyte here.
    std::size_t const result_bytes = 1024 * 1024 * 4;
    // With 16 MiB decoded and 4 MiB for the result, this is 2 * (16 + 4 * 4) = 64 MiB, or 65,536
    // KiB.
    long const bound_kib = static_cast<long>(2 * (decoded_bytes + 4 * result_bytes) / 1024);
    EXPECT_LT(result[0], bound_kib) << "peak " << result[0] << " KiB";
}

TEST(LoadImagesSquare, GivesWhatEachPictureAloneGivesInTheOrderOfTheFiles)
{
    test::TempDir temp;
    // More pictures than most machines have cores, good and bad mixed.
    std::vector<std::filesystem::path> paths;
    // Sides and red values differ from picture to picture, so results in the wrong order show up
    // as different pixels.
    for (std::uint32_t i = 0; i < 12; ++i) {
        auto const name = temp / ("picture-" + std::to_string(i) + ".png");
        auto picture = RgbaImage::filled(40 + i * 30, 300 - i * 20, { static_cast<std::uint8_t>(i * 20), 80, 200, 255 });
        picture.at(0, 0)[0] = 255;
        write_png(name, picture);
        paths.push_back(name);
    }
    test::write_file(temp / "broken.png", "not a picture");
    test::write_file(temp / "picture.bmp", "BM");
    // The second position already counts the first insertion, so the bad files end up at 3 and 7,
    // and the last one at the back.
    paths.insert(paths.begin() + 3, temp / "broken.png");
    paths.insert(paths.begin() + 7, temp / "missing.png");
    paths.push_back(temp / "picture.bmp");

    auto const together = gfx::load_images_square(paths, 64);
    ASSERT_EQ(together.size(), paths.size());
    for (std::size_t i = 0; i < paths.size(); ++i) {
        SCOPED_TRACE(paths[i].filename().string());
        auto const alone = gfx::load_image_square(paths[i], 64);
        // Both must agree on success first; after that either the pixels or the error texts are
        // compared.
        ASSERT_EQ(together[i].has_value(), alone.has_value());
        if (alone)
            EXPECT_EQ(together[i]->pixels, alone->pixels);
        else
            EXPECT_EQ(together[i].error(), alone.error());
    }
    // The loop would also pass if both ways of loading accepted a bad file, so the failures are
    // stated outright.
    EXPECT_FALSE(together[3]);
    EXPECT_FALSE(together[7]);
    EXPECT_FALSE(together.back());
}

} // namespace
