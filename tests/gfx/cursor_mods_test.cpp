/*
 * Checks the JSON list of cursor presets against the preset table and the drawn shapes. Each
 * entry's preview is taken back from data URL to base64 to PNG to pixels, then compared with a
 * fresh drawing of the same shape, so the whole encoding path is covered.
 */
#include "gfx/cursor_mods.h"
#include "gfx/cursor_shapes.h"
#include "gfx/image_codecs.h"

#include <gtest/gtest.h>

#include <sodium.h>

namespace {

std::string base64_decoded(std::string_view text)
{
    std::string bytes(text.size(), '\0');
    std::size_t size = 0;
    // The decoded bytes are fewer than the characters, so a buffer as long as the text is enough.
    // With no end pointer given, text that is not base64 to its last character is an error, which
    // yields an empty string here.
    if (sodium_base642bin(reinterpret_cast<unsigned char*>(bytes.data()), bytes.size(), text.data(), text.size(),
            nullptr, &size, nullptr, sodium_base64_VARIANT_ORIGINAL)
        != 0)
        return {};
    bytes.resize(size);
    return bytes;
}

} // namespace

TEST(CursorPresets, ListsEveryShapeWithItsPreviewInOrder)
{
    auto presets = gfx::cursor_presets();
    ASSERT_TRUE(presets.has_value()) << presets.error();
    ASSERT_TRUE(presets->is_array());
    ASSERT_EQ(presets->size(), gfx::CURSOR_PRESETS.size());
    EXPECT_TRUE(presets->dump().starts_with(R"([{"id":"dot","name":"Dot","preview":"data:image/png;base64,)"));

    for (std::size_t i = 0; i < gfx::CURSOR_PRESETS.size(); ++i) {
        auto const& preset = gfx::CURSOR_PRESETS[i];
        auto const& entry = (*presets)[i];
        SCOPED_TRACE(preset.id);
        std::vector<std::string> keys;
        for (auto const& [key, value] : entry.items())
            keys.push_back(key);
        EXPECT_EQ(keys, (std::vector<std::string> { "id", "name", "preview" }));
        EXPECT_EQ(entry["id"], preset.id);
        EXPECT_EQ(entry["name"], preset.name);

        std::string const url = entry["preview"];
        std::string_view const prefix = "data:image/png;base64,";
        ASSERT_TRUE(url.starts_with(prefix));
        auto decoded = gfx::decode_image(base64_decoded(std::string_view(url).substr(prefix.size())), gfx::ImageFormat::Png);
        ASSERT_TRUE(decoded.has_value()) << decoded.error();
        EXPECT_EQ(decoded->width, 64u);
        EXPECT_EQ(decoded->height, 64u);
        // PNG loses nothing, so the pixels must match exactly.
        EXPECT_EQ(decoded->pixels, gfx::draw_cursor_shape(preset.id)->pixels);
    }
}
