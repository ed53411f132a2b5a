/*
 * Checks how DDS files are recognised and how a texture is flattened to one colour. Each test
 * builds a small file in memory with the `test::` helpers and passes it to `read_dds_layout`,
 * `mean_colour` or `smooth_texture`. Flattened textures then go through `expect_flat_levels`,
 * which walks the mipmap chain and decodes the stored blocks again, so the tests judge pixels
 * rather than encoded bytes. The tests share no state and can run in any order.
 */
#include "gfx/flat_texture.h"
#include "gfx/smooth_textures.h"
#include "gfx/stock_dds.h"

#include <gtest/gtest.h>

using gfx::BlockFormat;
using gfx::RgbaImage;
using Colour = std::array<std::uint8_t, 4>;

namespace {

// `pixel` counts row by row through the 4 × 4 block, so column 1 of row 1 is 5. `block` must hold
// a whole block of `format`, because only its data pointer is passed on and its length is lost.
Colour decoded_colour(std::string_view block, BlockFormat format, std::size_t pixel = 0)
{
    std::array<std::uint8_t, 64> rgba {};
    gfx::decode_block(reinterpret_cast<std::uint8_t const*>(block.data()), format, rgba);
    return { rgba[pixel * 4], rgba[pixel * 4 + 1], rgba[pixel * 4 + 2], rgba[pixel * 4 + 3] };
}

// Checks that `levels` levels follow the header, each of the halved sides, every pixel inside
// the image decoding to `colour` (colour channels within one step where the format rounds them).
void expect_flat_levels(std::string const& texture, std::uint32_t width, std::uint32_t height, std::uint32_t levels,
    BlockFormat format, Colour colour)
{
    // The first level starts after the 4-byte magic and the 124-byte DDS header.
    std::size_t offset = 128;
    std::size_t const size = gfx::block_bytes(format);
    for (std::uint32_t level = 0; level < levels; ++level) {
        SCOPED_TRACE("level " + std::to_string(level));
        // This must come before any decoding: a texture that is too short fails here instead of
        // being read past its end. The assertion leaves only this helper, and the calling test
        // carries on.
        ASSERT_LE(offset + gfx::level_byte_size(width, height, format), texture.size());
        for (std::uint32_t y = 0; y < height; ++y) {
            for (std::uint32_t x = 0; x < width; ++x) {
                // Blocks lie row by row, and a partly covered block counts as a whole one, hence
                // the rounding up. In a 6 × 10 level a row has (6 + 3) / 4 = 2 blocks, so pixel
                // (5, 9) is in block 2 * 2 + 1 = 5, at place 1 * 4 + 1 = 5 within it.
                std::size_t const block = offset + (std::size_t { y / 4 } * ((width + 3) / 4) + x / 4) * size;
                auto const decoded = decoded_colour(std::string_view(texture).substr(block, size), format, (y % 4) * 4 + x % 4);
                for (std::size_t channel = 0; channel < 4; ++channel)
                    ASSERT_NEAR(decoded[channel], colour[channel], channel == 3 ? 0 : 1) << x << ", " << y;
            }
        }
        // The offset moves on by the size of the level just checked, so this has to happen before
        // the sides are halved. A side that has reached 1 stays there while the other goes on
        // shrinking, as in 4 × 1, 2 × 1, 1 × 1.
        offset += gfx::level_byte_size(width, height, format);
        width = std::max(1u, width / 2);
        height = std::max(1u, height / 2);
    }
    // Equality also rules out bytes left over after the last level.
    EXPECT_EQ(offset, texture.size());
}

TEST(DdsLayout, AcceptsOnlyWholeBlockCompressedTextures)
{
    struct Case {
        char const* what;
        std::string file;
        // Empty means that the file must be refused; `mipmaps` is then not looked at.
        std::optional<BlockFormat> format;
        std::uint32_t mipmaps = 1;
    };
    // One BC1 block takes 8 bytes and one BC3 block 16. The cases that append "rest" to a valid
    // small block also show that bytes after the pixel data do no harm.
    auto const bc1_4x4 = test::level_bytes(4, 4, 1, BlockFormat::Bc1);
    auto const bc3_4x4 = test::level_bytes(4, 4, 1, BlockFormat::Bc3);
    // The limits are tight. Sides of 256 allow nine levels, 256 down to 1, so ten are refused; a
    // 256 × 256 DXT5 level needs 64 * 64 * 16 = 65,536 bytes, one more than the file that is cut
    // short. Sides of 0x80000000 would need 2^62 bytes, a size that becomes 0 in 32-bit arithmetic
    // and would then seem to fit.
    Case const cases[] = {
        { "DXT1", test::stock_dds(4, 4, 1, "DXT1", bc1_4x4 + "rest"), BlockFormat::Bc1 },
        { "DXT3", test::stock_dds(4, 4, 1, "DXT3", bc3_4x4), BlockFormat::Bc2 },
        { "DXT5", test::stock_dds(4, 4, 1, "DXT5", bc3_4x4), BlockFormat::Bc3 },
        { "BC4U", test::stock_dds(4, 4, 1, "BC4U", bc1_4x4 + "rest"), BlockFormat::Bc4 },
        { "ATI1", test::stock_dds(4, 4, 1, "ATI1", bc1_4x4 + "rest"), BlockFormat::Bc4 },
        { "BC5U", test::stock_dds(4, 4, 1, "BC5U", bc3_4x4), BlockFormat::Bc5 },
        { "ATI2", test::stock_dds(4, 4, 1, "ATI2", bc3_4x4), BlockFormat::Bc5 },
        { "mipmap count 0 reads as 1", test::stock_dds(4, 4, 0, "DXT5", bc3_4x4), BlockFormat::Bc3, 1 },
        { "mipmaps need not all be there", test::stock_dds(256, 256, 9, "DXT1", test::level_bytes(256, 256, 1, BlockFormat::Bc1)),
            BlockFormat::Bc1, 9 },
        { "131 bytes", test::stock_dds(1, 1, 1, "DXT1", "123"), std::nullopt },
        { "not DDS", "DDS!" + test::stock_dds(4, 4, 1, "DXT1", bc1_4x4 + "rest").substr(4), std::nullopt },
        { "extended header", test::stock_dds(4, 4, 1, "DX10", bc3_4x4 + bc3_4x4), std::nullopt },
        { "uncompressed", test::stock_dds(4, 4, 1, std::string(4, '\0'), bc3_4x4 + bc3_4x4), std::nullopt },
        { "lower-case FourCC", test::stock_dds(4, 4, 1, "dxt1", bc1_4x4 + "rest"), std::nullopt },
        { "no width", test::stock_dds(0, 4, 1, "DXT1", bc1_4x4 + "rest"), std::nullopt },
        { "no height", test::stock_dds(4, 0, 1, "DXT1", bc1_4x4 + "rest"), std::nullopt },
        { "more mipmaps than the sides allow", test::stock_dds(256, 256, 10, "DXT1", test::level_bytes(256, 256, 9, BlockFormat::Bc1)),
            std::nullopt },
        { "largest level cut short", test::stock_dds(256, 256, 1, "DXT5", std::string(65535, 'x')), std::nullopt },
        { "sides far beyond the file", test::stock_dds(0x80000000u, 0x80000000u, 1, "DXT5", std::string(64, 'x')), std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const layout = gfx::read_dds_layout(c.file);
        // Once both sides agree here, a layout that is present guarantees that `c.format` can be
        // dereferenced below.
        ASSERT_EQ(layout.has_value(), c.format.has_value());
        if (layout) {
            EXPECT_EQ(layout->format, *c.format);
            EXPECT_EQ(layout->mipmaps, c.mipmaps);
        }
    }
}

TEST(SmoothTexture, StudsBecomeTheirMeanColourInEveryLevelWithTheStockHeader)
{
    // Left half one colour, right half another, so the mean lies between the two.
    Colour const left { 200, 40, 60, 255 };
    Colour const right { 20, 120, 220, 101 };
    RgbaImage image = RgbaImage::filled(256, 256, left);
    // The split at column 128 falls on a block boundary, so no block mixes the two colours.
    for (std::uint32_t y = 0; y < 256; ++y) {
        for (std::uint32_t x = 128; x < 256; ++x)
            std::copy(right.begin(), right.end(), image.at(x, y));
    }
    std::string pixels;
    gfx::append_blocks(pixels, image, BlockFormat::Bc3);
    // Only the largest level holds the picture. The eight smaller ones are filler, and the
    // expected mean leaves them out.
    auto const stock = test::stock_dds(256, 256, 9, "DXT5", pixels + test::level_bytes(128, 128, 8, BlockFormat::Bc3));

    auto const texture = gfx::smooth_texture(stock, "studs.dds");
    ASSERT_TRUE(texture.has_value());
    // Each level is a quarter of the one before until 4 × 4. The 2 × 2 and 1 × 1 levels still take
    // a whole 16-byte block each, which is why 16 appears three times.
    EXPECT_EQ(texture->size(), 128u + 65536 + 16384 + 4096 + 1024 + 256 + 64 + 16 + 16 + 16);
    EXPECT_EQ(texture->substr(0, 128), stock.substr(0, 128));

    // The expected mean starts from decoded blocks, not from `left` and `right`, because BC3
    // rounds colours to 5 or 6 bits per channel. The first block lies in the left half and the
    // last one in the right half.
    auto const a = decoded_colour(std::string_view(pixels).substr(0, 16), BlockFormat::Bc3);
    auto const b = decoded_colour(std::string_view(pixels).substr(pixels.size() - 16), BlockFormat::Bc3);
    // The halves are equal in size, so averaging one pixel of each gives the mean of the whole
    // picture. The sum is done as `int` and cannot wrap at 256; the division rounds down.
    Colour mean {};
    for (std::size_t channel = 0; channel < 4; ++channel)
        mean[channel] = static_cast<std::uint8_t>((a[channel] + b[channel]) / 2);
    EXPECT_EQ(gfx::mean_colour(stock, *gfx::read_dds_layout(stock)), mean);
    expect_flat_levels(*texture, 256, 256, 9, BlockFormat::Bc3, mean);
}

TEST(SmoothTexture, KeepsTheStockMipmapCountAndSides)
{
    struct Case {
        char const* what;
        std::uint32_t width;
        std::uint32_t height;
        // The count written in the header; `levels` is the number expected in the result. They
        // differ only where the header says 0.
        std::uint32_t stored_mipmaps;
        std::uint32_t levels;
        std::size_t pixel_bytes;
    };
    // BC1 blocks take 8 bytes. For 6 × 10 the levels are 2 × 3 blocks, 48 bytes; then 3 × 5 with 1
    // × 2 blocks, 16 bytes; then 1 × 2 with one block, 8 bytes.
    Case const cases[] = {
        // 64 × 16, 32 × 8, 16 × 4, 8 × 2, 4 × 1, 2 × 1, 1 × 1.
        { "64 x 16 with 7 levels", 64, 16, 7, 7, 512 + 128 + 32 + 16 + 8 + 8 + 8 },
        { "mipmap count 0 gives one level", 64, 16, 0, 1, 512 },
        { "odd sides", 6, 10, 3, 3, 48 + 16 + 8 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Even with a stored count of 0 the file needs the data of one level, hence the `max`.
        auto const stock = test::stock_dds(c.width, c.height, c.stored_mipmaps, "DXT1",
            test::level_bytes(c.width, c.height, std::max(1u, c.stored_mipmaps), BlockFormat::Bc1, '\0'));
        auto const texture = gfx::smooth_texture(stock, "plastic/diffuse.dds");
        ASSERT_TRUE(texture.has_value());
        EXPECT_EQ(texture->size(), 128 + c.pixel_bytes);
        // All-zero BC1 blocks give every pixel index 0: opaque black.
        expect_flat_levels(*texture, c.width, c.height, c.levels, BlockFormat::Bc1, { 0, 0, 0, 255 });
    }
}

TEST(SmoothTexture, AveragesOnlyThePixelsInsideTheImageRoundingDown)
{
    // One BC1 block, red (index 0) at its first pixel and blue (index 1) everywhere else: a 1 × 1
    // texture is red.
    std::string const red_corner { "\x00\xF8\x1F\x00\x54\x55\x55\x55", 8 };
    // If the 15 blue pixels outside the image were counted, red would fall to 255 / 16, about 15.
    auto texture = gfx::smooth_texture(test::stock_dds(1, 1, 1, "DXT1", red_corner), "studs.dds");
    ASSERT_TRUE(texture.has_value());
    expect_flat_levels(*texture, 1, 1, 1, BlockFormat::Bc1, { 255, 0, 0, 255 });

    // One BC4 block over 3 × 1 pixels: 100, 200, 200 inside, 100 in the 13 pixels outside.
    // The mean of the three is 500 / 3, rounded down to 166.
    std::uint64_t indices = 1;
    // Each pixel has a 3-bit index, the first pixel in the lowest bits: 0 picks the first
    // endpoint, 0xC8 or 200, and 1 the second, 0x64 or 100. The last index starts at bit 45, so 32
    // bits would be too few. Counting the outside pixels too would give 1800 / 16, or 112, instead
    // of 166.
    for (int pixel = 3; pixel < 16; ++pixel)
        indices |= std::uint64_t { 1 } << (3 * pixel);
    std::string bc4 { "\xC8\x64", 2 };
    // Sixteen 3-bit indices fill six bytes, lowest byte first, which completes the 8-byte block.
    for (int i = 0; i < 6; ++i)
        bc4 += static_cast<char>(indices >> (8 * i));
    texture = gfx::smooth_texture(test::stock_dds(3, 1, 1, "ATI1", bc4), "water/caustics.dds");
    ASSERT_TRUE(texture.has_value());
    expect_flat_levels(*texture, 3, 1, 1, BlockFormat::Bc4, { 166, 166, 166, 255 });

    // BC5: red and green averaged, blue 0.
    std::string bc5 = bc4 + std::string { "\x0A\x14\x00\x00\x00\x00\x00\x00", 8 };
    // The second half of the block holds green: its indices are all 0, so every pixel takes the
    // first endpoint, 0x0A or 10. `mean_colour` is compared directly here, without the one-step
    // tolerance.
    auto const layout = gfx::read_dds_layout(test::stock_dds(3, 1, 1, "BC5U", bc5));
    ASSERT_TRUE(layout.has_value());
    EXPECT_EQ(gfx::mean_colour(test::stock_dds(3, 1, 1, "BC5U", bc5), *layout), (Colour { 166, 10, 0, 255 }));
}

TEST(SmoothTexture, NormalMapsBecomeTheFlatNormalWhateverTheyHold)
{
    auto const stock = test::stock_dds(8, 8, 4, "DXT5", test::level_bytes(8, 8, 4, BlockFormat::Bc3, '\x33'));
    struct Case {
        char const* name;
        bool normal;
    };
    // The name decides, not the content, since each case uses the same file. Case matters:
    // `wavesnormal.dds` counts as a normal map, `Normal.dds` does not.
    Case const cases[] = {
        { "plastic/normal.dds", true },
        { "plastic/normaldetail.dds", true },
        { "water/wavesnormal.dds", true },
        { "water/Normal.dds", false },
        { "plastic/diffuse.dds", false },
    };
    auto const mean = gfx::mean_colour(stock, *gfx::read_dds_layout(stock));
    // If the mean happened to equal the flat normal, the two kinds of case below could not be told
    // apart.
    ASSERT_NE(mean, (Colour { 128, 128, 255, 255 }));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const texture = gfx::smooth_texture(stock, c.name);
        ASSERT_TRUE(texture.has_value());
        expect_flat_levels(*texture, 8, 8, 4, BlockFormat::Bc3, c.normal ? Colour { 128, 128, 255, 255 } : mean);
    }

    // A cut-off normal map is skipped like any other cut-off texture.
    EXPECT_FALSE(gfx::smooth_texture(stock.substr(0, 128 + 63), "plastic/normal.dds").has_value());
    // This text starts with the valid magic "DDS " but is only 17 bytes long, so it ends inside
    // the header.
    EXPECT_FALSE(gfx::smooth_texture("DDS not a texture", "plastic/normal.dds").has_value());
}

} // namespace
