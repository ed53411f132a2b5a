#include "mods/mod_create.h"

#include "gfx/cursor_mods.h"
#include "gfx/sky_mods.h"
#include "gfx/smooth_textures.h"
#include "mods/pack_import.h"
#include "mods/user_file_mods.h"

namespace mods {

namespace {

CommandResult reply(std::expected<ApplyReport, std::string> const& report)
{
    if (!report)
        return std::unexpected(report.error());
    return apply_report_json(*report);
}

} // namespace

CommandResult mod_create(std::string_view kind, std::optional<std::string> const& preset,
    std::optional<std::string> const& path, std::optional<std::string> const& name,
    std::optional<std::map<std::string, std::string>> const& faces)
{
    // A path left out names no file: each kind then fails as it would for a file it cannot read.
    std::string const chosen = path.value_or("");
    if (kind == "pack")
        return reply(import_pack(chosen));
    if (kind == "skybox-preset")
        return reply(gfx::create_skybox_preset_mod(preset.value_or("")));
    if (kind == "skybox-import")
        return reply(create_sky_from_images(name, faces));
    if (kind == "cursor-preset")
        return reply(gfx::create_cursor_preset_mod(preset.value_or("")));
    if (kind == "cursor")
        return reply(create_cursor_from_image(chosen));
    if (kind == "font")
        return reply(create_font_mod(chosen));
    if (kind == "sound")
        return reply(create_sound_mod(chosen));
    if (kind == "smooth")
        return reply(gfx::build_smooth_textures());
    return std::unexpected(std::string("Unknown mod type"));
}

} // namespace mods
