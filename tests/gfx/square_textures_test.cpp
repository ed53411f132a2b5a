#include "gfx/dds_writer.h"
#include "gfx/image_codecs.h"
#include "gfx/resample.h"
#include "gfx/square_textures.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <mutex>
#include <numeric>
#include <string>
#include <thread>
#include <vector>

namespace {

// A picture with a photograph's grain, which neither compresses nor encodes like a flat one.
gfx::RgbaImage grainy(std::uint32_t side)
{
    gfx::RgbaImage image { side, side, std::vector<std::uint8_t>(std::size_t { side } * side * 4) };
    std::uint32_t state = 11;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        state = state * 1664525u + 1013904223u;
        image.pixels[i] = i % 4 == 3 ? 255 : static_cast<std::uint8_t>((i / 4 % side) / 8 + (state >> 28));
    }
    return image;
}

TEST(TextureSteps, EncodingTellsItsBlocksABandAtATimeAndScalingItsRows)
{
    std::mutex mutex;
    std::vector<std::uint64_t> bands; // guarded by mutex: bands are encoded side by side
    auto const dds = gfx::write_dds(grainy(1024), [&](std::uint64_t blocks) {
        std::lock_guard lock(mutex);
        bands.push_back(blocks);
    });
    EXPECT_EQ(gfx::full_chain_blocks(1024, 1024), 87'383u);
    EXPECT_EQ(dds.size(), gfx::DDS_HEADER_BYTES + 87'383u * 8);
    EXPECT_EQ(std::accumulate(bands.begin(), bands.end(), std::uint64_t { 0 }), 87'383u);
    // The top level alone is sixteen bands of 4,096 blocks.
    EXPECT_GE(bands.size(), 16u);
    EXPECT_EQ(std::ranges::max(bands), 4096u);

    // Rows are told whichever way the scaling goes: by target rows (tall) or source rows (wide).
    for (auto const& [width, height] : { std::pair { 40u, 300u }, std::pair { 300u, 40u } }) {
        SCOPED_TRACE(std::to_string(width) + " x " + std::to_string(height));
        std::vector<std::uint32_t> done;
        std::uint32_t rows = 0;
        (void)gfx::resample(gfx::RgbaImage::filled(width, height, { 1, 2, 3, 255 }), 20, 20, gfx::lanczos3_filter(),
            [&](std::uint32_t so_far, std::uint32_t of) {
                done.push_back(so_far);
                rows = of;
            });
        ASSERT_FALSE(done.empty());
        EXPECT_TRUE(std::ranges::is_sorted(done));
        EXPECT_EQ(done.back(), rows);
        EXPECT_GE(done.size(), 20u);
    }
}

// Six large pictures made side by side: the progress told moves in small steps all through the
// work, each texture counting the reading of its file, its decoding, its scaling and its encoding
// as they go, and not only as each ends (the six together, since they go side by side).
TEST(SquareDdsTextures, TellsTheWorkDoneInSmallStepsAllTheWay)
{
    test::TempDir temp;
    auto const png = gfx::encode_png(grainy(1536));
    ASSERT_TRUE(png);
    std::vector<std::filesystem::path> paths;
    for (int i = 0; i < 6; ++i) {
        paths.push_back(temp / ("face" + std::to_string(i) + ".png"));
        test::write_file(paths.back(), *png);
    }
    std::vector<std::uint64_t> told;
    std::vector<std::thread::id> threads;
    auto const textures = gfx::square_dds_textures(paths, 1024, [&](std::uint64_t done, std::uint64_t total) {
        EXPECT_EQ(total, 6 * gfx::TEXTURE_PARTS);
        told.push_back(done);
        threads.push_back(std::this_thread::get_id());
    });
    ASSERT_EQ(textures.size(), 6u);
    for (auto const& texture : textures)
        EXPECT_TRUE(texture.has_value());

    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), 6 * gfx::TEXTURE_PARTS);
    EXPECT_EQ(threads, std::vector<std::thread::id>(told.size(), std::this_thread::get_id()));
    // Every stage is told in steps: for these pictures each stage is over a tenth of a face's
    // work (decoding a sixth), so a stage told only at its end would be a step of that size.
    std::uint64_t largest = 0;
    std::uint64_t previous = 0;
    for (auto const done : told) {
        ASSERT_GT(done, previous);
        largest = std::max(largest, done - previous);
        previous = done;
    }
    EXPECT_LT(largest, gfx::TEXTURE_PARTS / 16);
    EXPECT_GE(told.size(), 6u * (1 + 37));
    // Every sixth of the work is passed in steps of its own, not in one leap: in many, since no
    // step is a sixteenth of a face's.
    for (std::uint64_t sixth = 1; sixth <= 6; ++sixth) {
        SCOPED_TRACE(sixth);
        auto const within = std::ranges::count_if(told, [&](std::uint64_t done) {
            return done > (sixth - 1) * gfx::TEXTURE_PARTS && done <= sixth * gfx::TEXTURE_PARTS;
        });
        EXPECT_GE(within, 16);
    }
}

TEST(SquareDdsTextures, APictureThatCannotBeReadCountsWhole)
{
    test::TempDir temp;
    auto const png = gfx::encode_png(grainy(64));
    ASSERT_TRUE(png);
    test::write_file(temp / "face.png", *png);
    std::vector<std::filesystem::path> const paths { temp / "missing.png", temp / "face.png" };
    std::vector<std::uint64_t> told;
    auto const textures
        = gfx::square_dds_textures(paths, 1024, [&](std::uint64_t done, std::uint64_t) { told.push_back(done); });
    ASSERT_EQ(textures.size(), 2u);
    EXPECT_FALSE(textures[0]);
    EXPECT_TRUE(textures[1]);
    ASSERT_FALSE(told.empty());
    EXPECT_EQ(told.back(), 2 * gfx::TEXTURE_PARTS);
    std::vector<std::uint64_t> steps;
    std::adjacent_difference(told.begin(), told.end(), std::back_inserter(steps));
    EXPECT_NE(std::ranges::find(steps, gfx::TEXTURE_PARTS), steps.end()) << "the missing picture, in one step";
}

} // namespace
