/*
 * Builds small block-compressed textures whose average is known by hand, lets the mod builder
 * flatten them, and decodes the result to compare colours. The fixture's client gets its files in
 * mixed-case folders while the builder names them in lower case, so the tests also cover the
 * search that disregards case. A build reads the client's stock files, stores one mod with the
 * flat versions and applies it to the same paths. For that reason the stock bytes must be read
 * before the build, and a second build has to start from the backups.
 */
#include "gfx/block_compression.h"
#include "gfx/flat_texture.h"
#include "gfx/smooth_textures.h"
#include "mods/smooth_textures.h"
#include "gfx/stock_dds.h"
#include "mods/mod_store.h"
#include "mods/mods_fixture.h"

#include <gtest/gtest.h>

using gfx::BlockFormat;
using Colour = std::array<std::uint8_t, 4>;

namespace {

constexpr char const* TEXTURES = "PlatformContent/pc/textures/";

// A stock texture whose largest level is `colour` on the left half and `other` on the right,
// followed by filler levels.
std::string two_colour_texture(std::uint32_t side, std::uint32_t mipmaps, std::string const& fourcc, BlockFormat format,
    Colour colour, Colour other)
{
    // Equal halves make the average the midpoint of the two colours. Half of the smallest side
    // used here is 4 pixels, one whole block, so no block mixes both colours.
    auto image = gfx::RgbaImage::filled(side, side, colour);
    for (std::uint32_t y = 0; y < side; ++y) {
        for (std::uint32_t x = side / 2; x < side; ++x)
            std::copy(other.begin(), other.end(), image.at(x, y));
    }
    // Just the largest level is really encoded. The rest starts at half the side with one level
    // fewer: for side 64 and 7 mipmaps that is 6 levels from 32 down to 1.
    std::string pixels;
    gfx::append_blocks(pixels, image, format);
    return test::stock_dds(side, side, mipmaps, fourcc,
        pixels + test::level_bytes(std::max(1u, side / 2), std::max(1u, side / 2), mipmaps - 1, format));
}

Colour first_pixel(std::string const& texture, BlockFormat format)
{
    // A block always decodes to 16 pixels of 4 channels, 64 bytes. The first block starts right
    // after the 128-byte DDS header, and in a flat texture its first pixel stands for the whole.
    std::array<std::uint8_t, 64> rgba {};
    gfx::decode_block(reinterpret_cast<std::uint8_t const*>(texture.data() + 128), format, rgba);
    return { rgba[0], rgba[1], rgba[2], rgba[3] };
}

class SmoothTextures : public test::ModsFixture {
protected:
    // The client's textures in its own mixed-case folders and names.
    void install_textures()
    {
        // Between them the files use BC1, BC3, BC4 and BC5. The text file and the folder inside
        // Water are there to be passed over.
        test::write_file(version / TEXTURES / "Plastic/diffuse.dds",
            two_colour_texture(64, 7, "DXT1", BlockFormat::Bc1, { 200, 100, 0, 255 }, { 0, 100, 200, 255 }));
        test::write_file(version / TEXTURES / "Plastic/NORMAL.dds",
            two_colour_texture(32, 6, "DXT5", BlockFormat::Bc3, { 10, 20, 30, 40 }, { 50, 60, 70, 80 }));
        test::write_file(version / TEXTURES / "studs.dds",
            two_colour_texture(16, 5, "DXT5", BlockFormat::Bc3, { 255, 255, 255, 255 }, { 0, 0, 0, 0 }));
        test::write_file(version / TEXTURES / "Water/Caustics.dds",
            two_colour_texture(8, 4, "ATI1", BlockFormat::Bc4, { 30, 0, 0, 255 }, { 90, 0, 0, 255 }));
        test::write_file(version / TEXTURES / "Water/normal_waves.dds",
            two_colour_texture(8, 4, "BC5U", BlockFormat::Bc5, { 1, 2, 0, 255 }, { 3, 4, 0, 255 }));
        test::write_file(version / TEXTURES / "Water/foam/inside.dds",
            two_colour_texture(8, 4, "DXT1", BlockFormat::Bc1, { 1, 2, 3, 255 }, { 1, 2, 3, 255 }));
        test::write_file(version / TEXTURES / "Water/notes.txt", "not a texture");
    }

    std::vector<mods::Mod> smooth_mods()
    {
        std::vector<mods::Mod> found;
        for (auto const& mod : mods::list_mods()) {
            if (mod.preset == "smooth")
                found.push_back(mod);
        }
        return found;
    }
};

TEST_F(SmoothTextures, ListsTheFixedTexturesThenTheClientsWaterFolder)
{
    install_textures();
    // The fixed names are listed in their own lower-case spelling, and normaldetail is among them
    // although install_textures() does not write it. Entries of the water folder keep the client's
    // spelling and are not filtered: the subfolder and the text file are listed too, and drop out
    // later in the build.
    EXPECT_EQ(mods::smooth_texture_names(version),
        (std::vector<std::string> { "plastic/diffuse.dds", "plastic/normal.dds", "plastic/normaldetail.dds", "studs.dds",
            "water/Caustics.dds", "water/foam", "water/normal_waves.dds", "water/notes.txt" }));
    // Without the water folder the four fixed names remain, and the missing folder is no error.
    std::filesystem::remove_all(version / TEXTURES / "Water");
    EXPECT_EQ(mods::smooth_texture_names(version).size(), 4u);
}

TEST_F(SmoothTextures, ReplacesTheStockTexturesFoundWithoutRegardToCase)
{
    install_textures();
    // Read now, because the build overwrites these paths in the client.
    auto const stock_diffuse = test::read_file(version / TEXTURES / "Plastic/diffuse.dds");
    auto const stock_foam = test::read_file(version / TEXTURES / "Water/foam/inside.dds");
    auto report = mods::build_smooth_textures();
    ASSERT_TRUE(report.has_value()) << report.error();
    // diffuse, NORMAL, studs, Caustics and normal_waves. The subfolder and the text file are
    // listed as names but count neither as applied nor as errors.
    EXPECT_EQ(report->applied, 5u);
    EXPECT_TRUE(report->errors.empty());

    auto const mods = smooth_mods();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].name, "Smooth textures");
    EXPECT_EQ(mods[0].kind, "textures");
    EXPECT_TRUE(mods[0].enabled);

    // Into the client's own folders: no lower-case twin appears beside them.
    EXPECT_FALSE(std::filesystem::exists(version / TEXTURES / "plastic"));
    // These two checks need a file system that tells case apart; elsewhere the client's own Water
    // folder would answer to the lower-case name.
    EXPECT_FALSE(std::filesystem::exists(version / TEXTURES / "water"));

    auto const diffuse = test::read_file(version / TEXTURES / "Plastic/diffuse.dds");
    // The header is taken over unchanged and the size stays the same, so the dimensions, the
    // format and the number of levels still fit what the client had.
    EXPECT_EQ(diffuse.substr(0, 128), stock_diffuse.substr(0, 128));
    EXPECT_EQ(diffuse.size(), stock_diffuse.size());
    // Red is (200 + 0) / 2, green (100 + 100) / 2 and blue (0 + 200) / 2, so 100 in each. BC1
    // stores red and blue end points in 5 bits, about 8 apart, hence the tolerance of 4.
    auto const diffuse_colour = first_pixel(diffuse, BlockFormat::Bc1);
    EXPECT_NEAR(diffuse_colour[0], 100, 4);
    EXPECT_NEAR(diffuse_colour[1], 100, 4);
    EXPECT_NEAR(diffuse_colour[2], 100, 4);

    struct Case {
        char const* file;
        BlockFormat format;
        Colour colour;
    };
    // Normal maps become the flat normal 128, 128, 255 whatever they held; other textures become
    // their average. For studs that is (255 + 0) / 2, cut to 127, in alpha as well. For Caustics
    // it is (30 + 90) / 2 = 60, which the BC4 decoder repeats in green and blue.
    Case const cases[] = {
        { "Plastic/NORMAL.dds", BlockFormat::Bc3, { 128, 128, 255, 255 } },
        { "studs.dds", BlockFormat::Bc3, { 127, 127, 127, 127 } },
        { "Water/Caustics.dds", BlockFormat::Bc4, { 60, 60, 60, 255 } },
        // BC5 keeps red and green only, so the flat normal's blue reads as 0.
        { "Water/normal_waves.dds", BlockFormat::Bc5, { 128, 128, 0, 255 } },
    };
    // Colour channels may be off by one from rounding in the block format, but alpha must match
    // exactly.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        auto const colour = first_pixel(test::read_file(version / TEXTURES / c.file), c.format);
        for (std::size_t channel = 0; channel < 4; ++channel)
            EXPECT_NEAR(colour[channel], c.colour[channel], channel == 3 ? 0 : 1) << "channel " << channel;
    }
    EXPECT_EQ(test::read_file(version / TEXTURES / "Water/notes.txt"), "not a texture");
    // A folder in the water folder is no texture; what lies inside it is not looked at.
    EXPECT_EQ(test::read_file(version / TEXTURES / "Water/foam/inside.dds"), stock_foam);
}

TEST_F(SmoothTextures, ABuildOverAnAppliedOneReadsTheStockBackupsAndReplacesIt)
{
    install_textures();
    ASSERT_TRUE(mods::build_smooth_textures().has_value());
    auto const first = smooth_mods();
    ASSERT_EQ(first.size(), 1u);
    // Keyed by relative path, so the comparison at the end covers the set of files as well as
    // their bytes.
    std::map<std::string, std::string> first_files;
    for (auto const& file : mods::mod_files(first[0].id))
        first_files[file.relative] = test::read_file(file.path);
    EXPECT_EQ(first_files.size(), 5u);

    // By now the client holds the flat textures. The same five files must come out again, made
    // from the stock content that was set aside.
    auto report = mods::build_smooth_textures();
    ASSERT_TRUE(report.has_value()) << report.error();
    auto const second = smooth_mods();
    ASSERT_EQ(second.size(), 1u);
    // The old mod is not updated in place: a new one with its own id takes over, and the count of
    // one shows that the first is gone.
    EXPECT_NE(second[0].id, first[0].id);
    std::map<std::string, std::string> second_files;
    for (auto const& file : mods::mod_files(second[0].id))
        second_files[file.relative] = test::read_file(file.path);
    EXPECT_EQ(second_files, first_files);
}

TEST_F(SmoothTextures, RefusesWithoutAClientOrWithoutATextureToReplace)
{
    // The fixture's stock "textures" are a few bytes of text: nothing can be made of them.
    auto report = mods::build_smooth_textures();
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "Nothing in there can be applied to Roblox.");
    EXPECT_TRUE(mods::list_mods().empty());
    // A failed build must not leave an empty or half-written mod folder behind.
    EXPECT_TRUE(std::filesystem::is_empty(data / "mods"));

    // The client's textures are the source of this mod, so without a client there is nothing to
    // build from and nothing is stored.
    std::filesystem::remove_all(local / "Roblox");
    report = mods::build_smooth_textures();
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "Roblox isn't installed.");
    EXPECT_TRUE(std::filesystem::is_empty(data / "mods"));
}

} // namespace
