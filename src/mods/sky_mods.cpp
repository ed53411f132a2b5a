/*
 * Offers the built-in skies in two ways: as a list with previews, and as a mod made from the one
 * picked. The ids that skybox_presets hands out are the ones create_skybox_preset_mod looks up. A
 * mod goes from new_mod through a write_mod_file for each face to install_new_mod, and the first
 * error ends either function.
 */
#include "mods/sky_mods.h"

#include "gfx/dds_writer.h"
#include "gfx/png_data_url.h"
#include "gfx/sky_render.h"
#include "mods/mod_operations.h"
#include "mods/mod_store.h"

namespace mods {

std::expected<nlohmann::ordered_json, std::string> skybox_presets()
{
    auto presets = nlohmann::ordered_json::array();
    for (auto const& preset : gfx::SKY_PRESETS) {
        auto preview = gfx::png_data_url(gfx::render_sky_preview(preset.sky));
        // One preview that cannot be made fails the whole list; the presets gathered so far are
        // dropped.
        if (!preview)
            return std::unexpected(preview.error());
        presets.push_back({ { "id", preset.id }, { "name", preset.name }, { "preview", *preview } });
    }
    return presets;
}

std::expected<ApplyReport, std::string> create_skybox_preset_mod(std::string_view id)
{
    auto const preset = gfx::find_sky_preset(id);
    if (!preset)
        return std::unexpected(std::string("Unknown skybox"));
    auto started = new_mod(std::string(preset->name) + " sky", "skybox", preset->id);
    if (!started)
        return std::unexpected(started.error());
    for (auto const& face : gfx::SKY_FACES) {
        auto const texture = gfx::write_dds(gfx::render_sky_face(preset->sky, face.face));
        if (auto written = write_mod_file(started->files, gfx::sky_face_texture(face.key), texture); !written) {
            return std::unexpected(written.error());
        }
    }
    return install_new_mod(std::move(*started));
}

} // namespace mods
