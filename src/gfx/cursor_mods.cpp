/*
 * Draws and encodes every preset afresh on each call; the first failed encoding ends it with that
 * error.
 */
#include "gfx/cursor_mods.h"

#include "gfx/cursor_shapes.h"
#include "gfx/png_data_url.h"

namespace gfx {

std::expected<nlohmann::ordered_json, std::string> cursor_presets()
{
    auto presets = nlohmann::ordered_json::array();
    for (auto const& preset : CURSOR_PRESETS) {
        // The id comes from the table being searched, so there is an image to dereference.
        auto preview = png_data_url(*draw_cursor_shape(preset.id));
        if (!preview)
            return std::unexpected(preview.error());
        presets.push_back({ { "id", preset.id }, { "name", preset.name }, { "preview", *preview } });
    }
    return presets;
}

} // namespace gfx
