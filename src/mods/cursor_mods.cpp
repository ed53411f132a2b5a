/*
 * Turns a cursor image into an installed mod: the image is encoded as PNG, a new mod is started,
 * the bytes are written into its files and the started mod is handed on to be installed. A
 * built-in shape joins the same path once its id has been looked up and its image drawn.
 */
#include "mods/cursor_mods.h"

#include "gfx/cursor_shapes.h"
#include "gfx/image_codecs.h"
#include "gfx/png_data_url.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"

namespace mods {

namespace {

constexpr std::string_view CURSOR_FOLDER = "content/textures/Cursors/KeyboardMouse";

} // namespace

std::expected<nlohmann::ordered_json, std::string> cursor_presets()
{
    auto presets = nlohmann::ordered_json::array();
    for (auto const& preset : gfx::CURSOR_PRESETS) {
        // The id comes from the table itself, so the result is dereferenced unchecked; a preset
        // added there needs a shape that can be drawn.
        auto preview = gfx::png_data_url(*gfx::draw_cursor_shape(preset.id));
        if (!preview)
            return std::unexpected(preview.error());
        presets.push_back({ { "id", preset.id }, { "name", preset.name }, { "preview", *preview } });
    }
    return presets;
}

std::expected<ApplyReport, std::string> create_cursor_preset_mod(std::string_view id)
{
    auto const preset = gfx::find_cursor_preset(id);
    if (!preset)
        return std::unexpected(std::string("Unknown cursor"));
    return write_cursor_mod(std::string(preset->name) + " cursor", preset->id, *gfx::draw_cursor_shape(preset->id));
}

std::expected<ApplyReport, std::string> write_cursor_mod(
    std::string_view name, std::string_view preset, gfx::RgbaImage const& image)
{
    // Encoding comes before the mod is started, so an image that fails here leaves no half-made
    // mod.
    auto png = gfx::encode_png(image);
    if (!png)
        return std::unexpected(png.error());
    auto started = new_mod(name, "cursor", preset);
    if (!started)
        return std::unexpected(started.error());
    for (std::string_view file : { "ArrowCursor.png", "ArrowFarCursor.png" }) {
        if (auto written = write_mod_file(started->files, std::string(CURSOR_FOLDER) + "/" + std::string(file), *png);
            !written) {
            return std::unexpected(written.error());
        }
    }
    return install_new_mod(std::move(*started));
}

} // namespace mods
