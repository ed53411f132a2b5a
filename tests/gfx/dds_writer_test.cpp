/*
 * Checks the DDS files that write_dds makes and the block compression beneath them. Files are read
 * back from their bytes: header fields by offset, then each mipmap level decoded with libsquish
 * and compared with the source picture. The block tests call the compression functions directly
 * and compare their output with libsquish's own fits, with the blocks of filled images or with
 * known channel values. Expected level positions come from level_byte_size, which the header cases
 * pin down indirectly through literal file sizes.
 */
#include "gfx/block_compression.h"
#include "gfx/dds_writer.h"

#include <gtest/gtest.h>

#include <squish.h>

#include <algorithm>
#include <array>
#include <string>

using gfx::RgbaImage;

namespace {

// Reads a little-endian number, highest byte first, so each step shifts the earlier bytes up. The
// cast to unsigned char keeps bytes of 0x80 and above from being sign-extended over the others.
std::uint32_t u32_at(std::string const& bytes, std::size_t offset)
{
    std::uint32_t value = 0;
    for (int i = 3; i >= 0; --i)
        value = value << 8 | static_cast<unsigned char>(bytes[offset + i]);
    return value;
}

// Red rises from left to right and green from top to bottom, both over the full 0 to 255, while
// blue climbs slowly from 128. The max keeps a side of one pixel from dividing by zero.
RgbaImage gradient(std::uint32_t width, std::uint32_t height)
{
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    for (std::uint32_t y = 0; y < height; ++y) {
        for (std::uint32_t x = 0; x < width; ++x) {
            auto* p = image.at(x, y);
            p[0] = static_cast<std::uint8_t>(x * 255 / std::max(1u, width - 1));
            p[1] = static_cast<std::uint8_t>(y * 255 / std::max(1u, height - 1));
            p[2] = static_cast<std::uint8_t>(128 + (x + y) / 4);
            p[3] = 255;
        }
    }
    return image;
}

// One mipmap level; the offset counts from the start of the file, header included.
struct Level {
    std::uint32_t width;
    std::uint32_t height;
    std::size_t offset;
};

// Follows the chain by halving each side, rounded down but not below 1, until both are 1. For 24 x
// 10 that is 12 x 5, 6 x 2, 3 x 1 and 1 x 1, at offsets 128, 272, 320, 336 and 344 counting the
// first level.
std::vector<Level> levels_of(std::uint32_t width, std::uint32_t height)
{
    std::vector<Level> levels;
    std::size_t offset = 128;
    while (true) {
        levels.push_back({ width, height, offset });
        offset += gfx::level_byte_size(width, height, gfx::BlockFormat::Bc1);
        if (width == 1 && height == 1)
            return levels;
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
}

// Block by block with libsquish's own decoder (its whole-image decoder starts OpenMP threads,
// whose spinning makes a loaded machine crawl).
RgbaImage decode_level(std::string const& dds, Level const& level)
{
    RgbaImage image { level.width, level.height, std::vector<std::uint8_t>(std::size_t { level.width } * level.height * 4) };
    // Blocks per row, rounded up, since a partly filled block at the edge is stored whole.
    std::uint32_t const across = (level.width + 3) / 4;
    for (std::uint32_t by = 0; by * 4 < level.height; ++by) {
        for (std::uint32_t bx = 0; bx < across; ++bx) {
            std::uint8_t block[64];
            squish::Decompress(block, dds.data() + level.offset + (by * across + bx) * 8, squish::kDxt1);
            // Only the pixels inside the level are copied; the rest of an edge block is padding
            // and would fall outside the image.
            for (std::uint32_t py = 0; py < 4 && by * 4 + py < level.height; ++py) {
                for (std::uint32_t px = 0; px < 4 && bx * 4 + px < level.width; ++px)
                    std::copy_n(block + (py * 4 + px) * 4, 4, image.at(bx * 4 + px, by * 4 + py));
            }
        }
    }
    return image;
}

} // namespace

namespace {

// The expected values for one image size: linear_size is the byte size of the largest level alone,
// file_size that of the header and all levels.
struct HeaderCase {
    std::uint32_t width;
    std::uint32_t height;
    std::uint32_t linear_size;
    std::uint32_t mipmaps;
    std::size_t file_size;
};

void expect_header(HeaderCase const& c)
{
    SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height));
    auto const dds = gfx::write_dds(RgbaImage::filled(c.width, c.height, { 30, 60, 90, 255 }));
    // Stops here on a wrong size, before the fixed offsets below are read.
    ASSERT_EQ(dds.size(), c.file_size);
    EXPECT_EQ(dds.substr(0, 4), "DDS ");
    EXPECT_EQ(u32_at(dds, 4), 124u);
    EXPECT_EQ(u32_at(dds, 8), 0x000A1007u);
    EXPECT_EQ(u32_at(dds, 12), c.height);
    EXPECT_EQ(u32_at(dds, 16), c.width);
    EXPECT_EQ(u32_at(dds, 20), c.linear_size);
    EXPECT_EQ(u32_at(dds, 28), c.mipmaps);
    EXPECT_EQ(u32_at(dds, 76), 32u);
    EXPECT_EQ(u32_at(dds, 80), 4u);
    EXPECT_EQ(dds.substr(84, 4), "DXT1");
    EXPECT_EQ(u32_at(dds, 108), 0x00401008u);
    // Together with the fields checked above, these offsets cover all 32 words of the 128 bytes,
    // so no stray value can go unnoticed.
    for (std::size_t offset : { 24, 32, 36, 40, 44, 48, 52, 56, 60, 64, 68, 72, 88, 92, 96, 100, 104, 112, 116, 120, 124 })
        EXPECT_EQ(u32_at(dds, offset), 0u) << "at " << offset;

    // The header depends on the sides alone.
    if (c.width <= 64) {
        EXPECT_EQ(gfx::write_dds(gradient(c.width, c.height)).substr(0, 128), dds.substr(0, 128));
    }
}

TEST(WriteDds, WritesTheHeaderForEverySize)
{
    // Each 4 x 4 block takes 8 bytes. The 8 x 2 image has two blocks in its first level and one in
    // each of 4 x 1, 2 x 1 and 1 x 1, hence 16 + 8 + 8 + 8 over four levels.
    HeaderCase const cases[] = {
        { 1, 1, 8, 1, 128 + 8 },
        { 4, 4, 8, 3, 128 + 3 * 8 },
        { 8, 2, 16, 4, 128 + 16 + 8 + 8 + 8 },
        // Sides above 4 that are not multiples of 4 count their partial blocks.
        { 6, 10, 48, 4, 128 + 48 + 16 + 8 + 8 },
        { 1024, 1024, 524288, 11, 128 + 699064 },
    };
    for (auto const& c : cases)
        expect_header(c);
}

TEST(WriteDds, WritesTheFullChainOfALargeTexture)
{
    // One level more than the 1024 chain: 512 × 512 blocks of 8 bytes are 2097152, and the 699064
    // bytes of that chain follow.
    expect_header({ 2048, 2048, 2097152, 12, 128 + 2796216 });
}

TEST(WriteDds, EveryLevelOfAFlatImageDecodesToItsColourExactly)
{
    struct Case {
        std::array<std::uint8_t, 4> colour;
        int tolerance;
    };
    // Exact results need two endpoints mixed: 5 bits can give 123 or 132 but not 128, so simply
    // rounding the colour to one endpoint would fail here.
    Case const cases[] = {
        { { 0, 0, 0, 255 }, 0 },
        { { 255, 255, 255, 255 }, 0 },
        { { 128, 128, 255, 255 }, 0 },
        { { 37, 201, 99, 255 }, 0 },
        // BC1 keeps red and blue in 5 bits: with the decoder's thirds and halves no pair of
        // endpoints gives a red of exactly 3, so one step off is as close as the format allows.
        { { 3, 130, 254, 255 }, 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.colour[0]) + "," + std::to_string(c.colour[1]) + "," + std::to_string(c.colour[2]));
        // With sides of 24 and 10, several levels end in partial blocks, whose padding must not
        // tint the visible pixels.
        auto const dds = gfx::write_dds(RgbaImage::filled(24, 10, c.colour));
        for (auto const& level : levels_of(24, 10)) {
            SCOPED_TRACE(std::to_string(level.width) + " x " + std::to_string(level.height));
            auto const decoded = decode_level(dds, level);
            ASSERT_EQ(decoded.pixels.size(), level.width * level.height * 4u);
            for (std::size_t i = 0; i < decoded.pixels.size(); ++i)
                ASSERT_NEAR(decoded.pixels[i], c.colour[i % 4], c.tolerance) << "byte " << i;
        }
    }
}

TEST(WriteDds, LevelsDecodeCloseToTheImageHalvedWithATriangleFilter)
{
    auto const image = gradient(64, 32);
    auto const dds = gfx::write_dds(image);
    auto const levels = levels_of(64, 32);
    // The last level is 1 x 1, a single block of 8 bytes, and nothing may follow it.
    ASSERT_EQ(dds.size(), levels.back().offset + 8);

    // Level 0 against the image itself: BC1 keeps a smooth gradient within a few steps.
    auto const first = decode_level(dds, levels[0]);
    double total_error = 0;
    for (std::size_t i = 0; i < first.pixels.size(); ++i) {
        ASSERT_NEAR(first.pixels[i], image.pixels[i], 16) << "byte " << i;
        total_error += std::abs(first.pixels[i] - image.pixels[i]);
    }
    // The mean runs over alpha too, where an opaque picture has no error, so 3 per byte allows
    // about 4 per colour channel.
    EXPECT_LT(total_error / static_cast<double>(first.pixels.size()), 3.0);

    // The 1 x 1 level is the mean of the whole picture, and a ramp over 0 to 255 averages about
    // 127 in red and in green.
    auto const last = decode_level(dds, levels.back());
    EXPECT_NEAR(last.pixels[0], 127, 12);
    EXPECT_NEAR(last.pixels[1], 127, 12);

    // On a linear ramp the tent filter's halving lands between each pair of source pixels, and
    // BC1 holds four evenly spaced values of one channel almost exactly.
    RgbaImage ramp = RgbaImage::filled(64, 8, { 0, 100, 50, 255 });
    for (std::uint32_t y = 0; y < 8; ++y) {
        for (std::uint32_t x = 0; x < 64; ++x)
            ramp.at(x, y)[0] = static_cast<std::uint8_t>(x * 4);
    }
    auto const ramp_dds = gfx::write_dds(ramp);
    auto const second = decode_level(ramp_dds, levels_of(64, 8)[1]);
    ASSERT_EQ(second.width, 32u);
    ASSERT_EQ(second.height, 4u);
    // Pixel x covers source columns 2x and 2x + 1, with reds 8x and 8x + 4, whose middle is 8x +
    // 2. The first and last pixels are left out, as there the filter reaches past the image edge
    // and the ramp no longer continues.
    for (std::uint32_t x = 1; x + 1 < 32; ++x)
        EXPECT_NEAR(second.at(x, 2)[0], x * 8 + 2, 6) << "x " << x;
}

TEST(BlockFit, NoBlockIsFartherFromThePictureThanTheFastFitAndTheWorstComeCloser)
{
    // A picture's worth of blocks (two bands) whose colours do not lie along one line: a smooth
    // ramp under a grain of random colour, where the fast fit alone goes wrong most.
    RgbaImage image = gradient(256, 128);
    std::uint32_t state = 7;
    for (std::size_t i = 0; i < image.pixels.size(); ++i) {
        // A fixed seed and wrapping unsigned arithmetic give the same grain on every run. The top
        // five bits are 0 to 31, so each colour byte moves by -16 to 15; alpha keeps its value.
        state = state * 1664525u + 1013904223u;
        if (i % 4 != 3)
            image.pixels[i]
                = static_cast<std::uint8_t>(std::clamp(image.pixels[i] + static_cast<int>(state >> 27) - 16, 0, 255));
    }
    std::string blocks;
    gfx::append_blocks(blocks, image, gfx::BlockFormat::Bc1);
    ASSERT_EQ(blocks.size(), 64u * 32 * 8);

    // Sum of squared differences over the block's 16 pixels; smaller is closer.
    auto const error = [&](std::uint8_t const* block, std::array<std::uint8_t, 64> const& pixels) {
        std::array<std::uint8_t, 64> decoded {};
        squish::Decompress(decoded.data(), block, squish::kDxt1);
        double sum = 0;
        for (std::size_t i = 0; i < 64; ++i)
            sum += (decoded[i] - pixels[i]) * (decoded[i] - pixels[i]);
        return sum;
    };
    double ours_total = 0;
    double fast_total = 0;
    int closer = 0;
    for (std::uint32_t by = 0; by < 32; ++by) {
        for (std::uint32_t bx = 0; bx < 64; ++bx) {
            std::array<std::uint8_t, 64> pixels {};
            // Gathers the block's four rows, 16 bytes each, from rows that lie a full image width
            // apart. Both sides are multiples of 4, so no block needs padding.
            for (std::uint32_t row = 0; row < 4; ++row)
                std::copy_n(image.at(bx * 4, by * 4 + row), 16, pixels.begin() + row * 16);
            std::uint8_t fast[8];
            // The baseline is made here with libsquish itself, so the comparison doesn't depend on
            // the code being checked.
            squish::Compress(pixels.data(), fast, squish::kDxt1 | squish::kColourRangeFit);
            double const ours
                = error(reinterpret_cast<std::uint8_t const*>(blocks.data()) + (by * 64 + bx) * 8, pixels);
            double const theirs = error(fast, pixels);
            // Must hold for each block, not just on average: a second fit may replace the first
            // only if it is no farther from the picture.
            ASSERT_LE(ours, theirs) << "block " << bx << ", " << by;
            closer += ours < theirs;
            ours_total += ours;
            fast_total += theirs;
        }
    }
    // A sixteenth of each band is fitted again; most of those come out closer.
    EXPECT_GE(closer, 2048 / 16 / 2);
    // Blocks not fitted again equal the fast fit, so at most 2048 / 16 = 128 can be closer.
    EXPECT_LE(closer, 2048 / 16);
    // With so few blocks changed, a total at least 3% lower shows that the ones fitted again were
    // those with large errors.
    EXPECT_LT(ours_total, fast_total * 0.97);
}

TEST(BlockFit, KeepsTheFastFitWhereTheSlowFitComesOutFarther)
{
    // Colours near the corners of the colour cube, which no line fits: the cluster fit lands
    // farther from them than the range fit.
    constexpr std::uint8_t colours[16][3] = {
        { 202, 47, 43 }, { 204, 200, 201 }, { 202, 204, 42 }, { 47, 44, 205 }, //
        { 207, 45, 206 }, { 40, 203, 207 }, { 201, 40, 44 }, { 41, 204, 45 }, //
        { 203, 206, 47 }, { 206, 203, 42 }, { 43, 202, 47 }, { 202, 200, 44 }, //
        { 42, 43, 44 }, { 202, 41, 44 }, { 201, 207, 42 }, { 43, 202, 201 }, //
    };
    RgbaImage image { 4, 4, std::vector<std::uint8_t>(64) };
    for (std::size_t i = 0; i < 16; ++i) {
        std::copy_n(colours[i], 3, image.pixels.begin() + static_cast<std::ptrdiff_t>(i * 4));
        image.pixels[i * 4 + 3] = 255;
    }
    std::array<std::uint8_t, 64> pixels {};
    std::copy(image.pixels.begin(), image.pixels.end(), pixels.begin());
    auto const error = [&](std::uint8_t const* block) {
        std::array<std::uint8_t, 64> decoded {};
        squish::Decompress(decoded.data(), block, squish::kDxt1);
        int sum = 0;
        for (std::size_t i = 0; i < 64; ++i)
            sum += (decoded[i] - pixels[i]) * (decoded[i] - pixels[i]);
        return sum;
    };
    std::uint8_t range[8];
    std::uint8_t cluster[8];
    squish::Compress(pixels.data(), range, squish::kDxt1 | squish::kColourRangeFit);
    squish::Compress(pixels.data(), cluster, squish::kDxt1 | squish::kColourClusterFit);
    // These two checks establish the premise: the fast fit leaves an error, so there is reason to
    // try again, and the slow fit is strictly worse. Should a libsquish build fit these colours
    // differently, the test stops here instead of failing misleadingly below.
    ASSERT_GT(error(range), 0);
    ASSERT_GT(error(cluster), error(range));

    // The one block of its band is its worst, so it is fitted again, and the closer fit stays.
    std::string blocks;
    gfx::append_blocks(blocks, image, gfx::BlockFormat::Bc1);
    ASSERT_EQ(blocks.size(), 8u);
    // Byte equality shows that the first fit was kept, since the cluster fit's larger error means
    // its bytes differ.
    EXPECT_EQ(blocks, std::string(reinterpret_cast<char const*>(range), 8));
}

TEST(FlatBlocks, MatchTheBlocksOfAFilledImage)
{
    struct Case {
        std::uint32_t width;
        std::uint32_t height;
    };
    // The sizes include sides below 4 and sides that are not multiples of 4, where the block count
    // must round up: 5 x 7 takes 2 × 2 blocks.
    Case const sizes[] = { { 1, 1 }, { 2, 1 }, { 4, 4 }, { 5, 7 }, { 64, 16 }, { 13, 4 }, { 4, 9 } };
    gfx::BlockFormat const formats[] = { gfx::BlockFormat::Bc1, gfx::BlockFormat::Bc2, gfx::BlockFormat::Bc3,
        gfx::BlockFormat::Bc4, gfx::BlockFormat::Bc5 };
    // An alpha below 255 makes the formats that store alpha encode it too.
    std::array<std::uint8_t, 4> const colour { 201, 77, 13, 180 };
    for (auto format : formats) {
        for (auto const& size : sizes) {
            SCOPED_TRACE(std::to_string(static_cast<int>(format)) + ": " + std::to_string(size.width) + " x "
                + std::to_string(size.height));
            std::string expected;
            gfx::append_blocks(expected, RgbaImage::filled(size.width, size.height, colour), format);
            // Text already in the string shows that blocks are added behind it and nothing before
            // them is overwritten.
            std::string flat = "prefix";
            gfx::append_flat_blocks(flat, size.width, size.height, colour, format);
            EXPECT_EQ(flat, "prefix" + expected);
            EXPECT_EQ(expected.size(), gfx::level_byte_size(size.width, size.height, format));
        }
    }
}

TEST(BlockDecode, GivesEachFormatsChannelsAsTheTexturesAreRead)
{
    std::array<std::uint8_t, 4> const colour { 200, 90, 30, 255 };
    struct Case {
        gfx::BlockFormat format;
        std::array<std::uint8_t, 4> decoded;
    };
    // Bc4 stores one channel, which comes back as grey, and Bc5 stores two, with blue read as 0.
    // Both give full alpha.
    Case const cases[] = {
        { gfx::BlockFormat::Bc3, colour },
        { gfx::BlockFormat::Bc4, { 200, 200, 200, 255 } },
        { gfx::BlockFormat::Bc5, { 200, 90, 0, 255 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.format));
        std::string block;
        gfx::append_flat_blocks(block, 4, 4, colour, c.format);
        std::array<std::uint8_t, 64> rgba {};
        // The fill value is in none of the expected pixels, so a byte that decode_block leaves
        // unwritten shows up as a mismatch.
        rgba.fill(77);
        gfx::decode_block(reinterpret_cast<std::uint8_t const*>(block.data()), c.format, rgba);
        for (std::size_t i = 0; i < 64; i += 4) {
            EXPECT_EQ((std::array { rgba[i], rgba[i + 1], rgba[i + 2], rgba[i + 3] }), c.decoded) << "pixel " << i / 4;
        }
    }

    // A BC1 block in three-colour mode: endpoint 0 not above endpoint 1, and index 3 is transparent.
    std::uint8_t const transparent[8] = { 0x00, 0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
    std::array<std::uint8_t, 64> rgba {};
    gfx::decode_block(transparent, gfx::BlockFormat::Bc1, rgba);
    // Bytes 3 and 63 are the alpha of the first and last of the 16 pixels; the four 0xFF bytes of
    // the block give every pixel index 3.
    EXPECT_EQ(rgba[3], 0);
    EXPECT_EQ(rgba[63], 0);
}

} // namespace
