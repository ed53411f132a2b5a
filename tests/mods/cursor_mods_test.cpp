/*
 * Covers the listing of built-in cursor shapes and the making of a cursor mod from one of them.
 * The listing is held against the shape table entry by entry, and pictures are compared by their
 * decoded pixels, not by their PNG bytes. The mod tests create a shape's mod in the fixture's
 * store, then look both at the stored records and at the arrow files that reached the client.
 */
#include "mods/cursor_mods.h"
#include "gfx/cursor_shapes.h"
#include "gfx/image_codecs.h"
#include "gfx/png_data_url_image.h"
#include "mods/mod_store.h"
#include "mods/mods_fixture.h"
#include "platform/file_names.h"

#include <gtest/gtest.h>

TEST(CursorPresets, ListsEveryShapeWithItsPreviewInOrder)
{
    auto presets = mods::cursor_presets();
    ASSERT_TRUE(presets.has_value()) << presets.error();
    ASSERT_TRUE(presets->is_array());
    // A different size ends the test here, because the loop below uses positions from the shape
    // table to index the listing.
    ASSERT_EQ(presets->size(), gfx::CURSOR_PRESETS.size());
    EXPECT_TRUE(presets->dump().starts_with(R"([{"id":"dot","name":"Dot","preview":"data:image/png;base64,)"));

    for (std::size_t i = 0; i < gfx::CURSOR_PRESETS.size(); ++i) {
        auto const& preset = gfx::CURSOR_PRESETS[i];
        auto const& entry = (*presets)[i];
        SCOPED_TRACE(preset.id);
        // The exact list of keys also catches an extra one, which the lookups by key below would
        // let pass.
        std::vector<std::string> keys;
        for (auto const& [key, value] : entry.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string> { "id", "name", "preview" }));
        EXPECT_EQ(entry["id"], preset.id);
        EXPECT_EQ(entry["name"], preset.name);

        auto decoded = test::png_data_url_image(entry["preview"].get<std::string>());
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 64u);
        EXPECT_EQ(decoded->height, 64u);
        EXPECT_EQ(decoded->pixels, gfx::draw_cursor_shape(preset.id)->pixels);
    }
}

namespace {

class CursorMods : public test::ModsFixture {
protected:
    // The client finds its files whatever the case of their names.
    std::string client_cursor(std::string const& name)
    {
        return test::read_file(platform::join_client_path(version, "content/textures/Cursors/KeyboardMouse/" + name));
    }

    std::vector<mods::Mod> cursor_mods()
    {
        std::vector<mods::Mod> found;
        for (auto const& mod : mods::list_mods()) {
            if (mod.kind == "cursor")
                found.push_back(mod);
        }
        return found;
    }
};

TEST_F(CursorMods, APresetBecomesBothArrowCursorsOfTheClient)
{
    auto report = mods::create_cursor_preset_mod("ring");
    ASSERT_TRUE(report.has_value()) << report.error();
    // One picture counts twice, once for each arrow file it replaces.
    EXPECT_EQ(report->applied, 2u);
    auto const mods = cursor_mods();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].name, "Ring cursor");
    EXPECT_EQ(mods[0].preset, "ring");
    EXPECT_TRUE(mods[0].enabled);

    auto const arrow = client_cursor("ArrowCursor.png");
    // With the two files equal byte for byte, decoding one of them is enough to check both.
    EXPECT_EQ(client_cursor("ArrowFarCursor.png"), arrow);
    auto decoded = gfx::decode_image(arrow, gfx::ImageFormat::Png);
    ASSERT_TRUE(decoded.has_value()) << decoded.error();
    EXPECT_EQ(decoded->pixels, gfx::draw_cursor_shape("ring")->pixels);
}

TEST_F(CursorMods, OneModPerShapeAndOnlyTheNewestIsOn)
{
    ASSERT_TRUE(mods::create_cursor_preset_mod("dot").has_value());
    ASSERT_TRUE(mods::create_cursor_preset_mod("ring").has_value());
    // The second request for the ring meets a ring that is already stored and on; the end state
    // expected is the same as after one request.
    ASSERT_TRUE(mods::create_cursor_preset_mod("ring").has_value());
    std::map<std::string, bool> enabled;
    for (auto const& mod : cursor_mods())
        enabled[mod.preset] = mod.enabled;
    EXPECT_EQ(enabled, (std::map<std::string, bool> { { "dot", false }, { "ring", true } }));

    auto const ring = client_cursor("ArrowCursor.png");
    EXPECT_EQ(gfx::decode_image(ring, gfx::ImageFormat::Png)->pixels, gfx::draw_cursor_shape("ring")->pixels);
}

TEST_F(CursorMods, RefusesAnUnknownShapeAndKeepsAShapeMadeWithoutAClient)
{
    // "Dot" differs from the known id "dot" only in case, so ids are matched exactly. "arrow" is
    // part of the client's file names but no shape.
    for (char const* id : { "Dot", "", "arrow" }) {
        SCOPED_TRACE(id);
        auto report = mods::create_cursor_preset_mod(id);
        ASSERT_FALSE(report.has_value());
        EXPECT_EQ(report.error(), "Unknown cursor");
    }
    EXPECT_TRUE(std::filesystem::is_empty(mods::mods_dir()));

    // Taking the client away shows the order of steps: the mod is stored and switched on first, so
    // the error below speaks only of the apply that follows.
    std::filesystem::remove_all(local / "Roblox");
    auto report = mods::create_cursor_preset_mod("tiny");
    ASSERT_FALSE(report.has_value());
    EXPECT_EQ(report.error(), "Roblox isn't installed.");
    auto const mods = cursor_mods();
    ASSERT_EQ(mods.size(), 1u);
    EXPECT_EQ(mods[0].preset, "tiny");
    EXPECT_TRUE(mods[0].enabled);
}

} // namespace
