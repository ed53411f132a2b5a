#include "mods/mod_create.h"

#include "gfx/sky_mods.h"
#include "mods/pack_import.h"

#include <algorithm>
#include <array>

namespace mods {

CommandResult mod_create(std::string_view kind, std::optional<std::string> const& preset,
    std::optional<std::string> const& path, std::optional<std::string> const& name,
    std::optional<std::map<std::string, std::string>> const& faces)
{
    (void)preset, (void)name, (void)faces;
    if (kind == "pack") {
        auto report = import_pack(path.value_or(""));
        if (!report)
            return std::unexpected(report.error());
        return apply_report_json(*report);
    }
    if (kind == "skybox-preset") {
        auto report = gfx::create_skybox_preset_mod(preset.value_or(""));
        if (!report)
            return std::unexpected(report.error());
        return apply_report_json(*report);
    }
    // FIXME: the built-in cursors, smooth textures and the mods made from the user's own sky
    // images, cursor image, font and death sound are not created here yet.
    constexpr std::array<std::string_view, 6> NOT_YET { "skybox-import", "cursor-preset", "cursor",
        "font", "sound", "smooth" };
    if (std::ranges::find(NOT_YET, kind) != NOT_YET.end())
        return std::unexpected("This kind of mod can't be made yet.");
    return std::unexpected("Unknown mod type");
}

} // namespace mods
