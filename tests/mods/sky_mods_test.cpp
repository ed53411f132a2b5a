/*
 * Checks the preview list of the preset skies and the mods made from them. The first test needs no
 * client: it compares the list with gfx::SKY_PRESETS and with freshly rendered previews. The
 * others go through a fixture with a fake client: a sky is made by id, then the textures in the
 * client's sky folder and the stored mods are read back. Expected pixels come from the same
 * renderer and DDS writer, so these tests pin the wiring rather than the look of a sky.
 */
#include "gfx/dds_writer.h"
#include "gfx/png_data_url_image.h"
#include "mods/sky_mods.h"
#include "gfx/sky_render.h"
#include "mods/mod_create.h"
#include "mods/mod_store.h"
#include "mods/mods_fixture.h"
#include "platform/file_names.h"

#include <gtest/gtest.h>

TEST(SkyboxPresets, ListsEverySkyWithItsPreviewInOrder)
{
    auto presets = mods::skybox_presets();
    ASSERT_TRUE(presets.has_value()) << presets.error();
    // The loop below indexes both lists with one counter, so a difference in length has to end the
    // test here.
    ASSERT_EQ(presets->size(), gfx::SKY_PRESETS.size());
    EXPECT_TRUE(
        presets->dump().starts_with(R"([{"id":"midnight","name":"Midnight","preview":"data:image/png;base64,)"));

    for (std::size_t i = 0; i < gfx::SKY_PRESETS.size(); ++i) {
        auto const& preset = gfx::SKY_PRESETS[i];
        auto const& entry = (*presets)[i];
        SCOPED_TRACE(preset.id);
        std::vector<std::string> keys;
        for (auto const& [key, value] : entry.items())
            keys.push_back(key);
        // Comparing the whole key list also catches an extra member, which lookups by name would
        // miss.
        EXPECT_EQ(keys, (std::vector<std::string> { "id", "name", "preview" }));
        EXPECT_EQ(entry["id"], preset.id);
        EXPECT_EQ(entry["name"], preset.name);

        auto decoded = test::png_data_url_image(entry["preview"].get<std::string>());
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 320u);
        EXPECT_EQ(decoded->height, 180u);
        // PNG is lossless, so the decoded preview must equal a fresh render byte for byte, with no
        // tolerance.
        EXPECT_EQ(decoded->pixels, gfx::render_sky_preview(preset.sky).pixels);
    }
}

namespace {

class SkyMods : public test::ModsFixture {
protected:
    // The client finds its files whatever the case of their names.
    std::string client_sky(std::string_view key)
    {
        return test::read_file(
            platform::join_client_path(version, "PlatformContent/pc/textures/sky/sky512_" + std::string(key) + ".tex"));
    }

    std::vector<mods::Mod> sky_mods()
    {
        std::vector<mods::Mod> found;
        for (auto const& mod : mods::list_mods()) {
            if (mod.kind == "skybox")
                found.push_back(mod);
        }
        return found;
    }
};

TEST_F(SkyMods, APresetBecomesTheSixSkyTexturesOfTheClient)
{
    auto report = mods::mod_create("skybox-preset", "vapor", std::nullopt, std::nullopt, std::nullopt);
    ASSERT_TRUE(report.has_value()) << report.error();
    EXPECT_EQ(report->dump(), R"({"applied":6,"restored":0,"errors":[]})");
    auto const mods = sky_mods();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].name, "Vaporwave sky");
    EXPECT_EQ(mods[0].preset, "vapor");
    EXPECT_TRUE(mods[0].enabled);

    for (auto const& face : gfx::SKY_FACES) {
        SCOPED_TRACE(face.key);
        auto const texture = client_sky(face.key);
        // 128 bytes of DDS header, then a full DXT1 chain from 1024x1024 down to 1x1 at 8 bytes
        // per 4x4 block: 524288 + 131072 + 32768 + 8192 + 2048 + 512 + 128 + 32, and 8 for each of
        // the last three levels, is 699064.
        ASSERT_EQ(texture.size(), 128u + 699064u);
        EXPECT_EQ(texture.substr(0, 4), "DDS ");
        EXPECT_EQ(texture.substr(84, 4), "DXT1");
    }
    EXPECT_EQ(client_sky("up"), gfx::write_dds(gfx::render_sky_face(gfx::Sky::Vapor, gfx::Face::Up)));
    // Guards against one image being written under all the names.
    EXPECT_NE(client_sky("up"), client_sky("dn"));
}

TEST_F(SkyMods, MakingASkyAgainReplacesItAndSwitchesOtherSkiesOff)
{
    // Two skies are in place first: one without a preset, which must stay but be switched off, and
    // an older "void", which must give way to the new one.
    add_mod("skybox-1", { { "PlatformContent/pc/textures/sky/sky512_ft.tex", "own sky" } }, true, 1, "skybox");
    add_mod(
        "skybox-2", { { "PlatformContent/pc/textures/sky/sky512_ft.tex", "older void" } }, false, 2, "skybox", "void");
    ASSERT_TRUE(mods::create_skybox_preset_mod("void").has_value());

    std::map<std::string, bool> enabled;
    for (auto const& mod : sky_mods())
        enabled[mod.preset] = mod.enabled;
    EXPECT_EQ(enabled, (std::map<std::string, bool> { { "", false }, { "void", true } }));
    // The map above is keyed by preset and would hide a second "void", so the old folder is
    // checked by itself.
    EXPECT_FALSE(std::filesystem::exists(data / "mods" / "skybox-2"));
    EXPECT_EQ(client_sky("ft"), gfx::write_dds(gfx::RgbaImage::filled(1024, 1024, { 0, 0, 0, 255 })));
}

TEST_F(SkyMods, RefusesAnUnknownSkyAndKeepsASkyMadeWithoutAClient)
{
    // Ids are matched exactly: "midnight" is a preset, "Midnight" is not. An absent id gets the
    // same error as an unknown one.
    std::optional<std::string> const ids[] = { "Midnight", "", "sky", std::nullopt };
    for (auto const& id : ids) {
        SCOPED_TRACE(id.value_or("(absent)"));
        auto report = mods::mod_create("skybox-preset", id, std::nullopt, std::nullopt, std::nullopt);
        ASSERT_FALSE(report.has_value());
        EXPECT_EQ(report.error(), "Unknown skybox");
    }
    EXPECT_TRUE(std::filesystem::is_empty(mods::mods_dir()));

    // With no client the call reports an error, yet the mod has already been stored and stays
    // enabled.
    std::filesystem::remove_all(local / "Roblox");
    auto report = mods::create_skybox_preset_mod("lunar");
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "Roblox isn't installed.");
    auto const mods = sky_mods();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].preset, "lunar");
    EXPECT_TRUE(mods[0].enabled);
}

} // namespace
