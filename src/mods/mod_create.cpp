/*
 * Turns a creation request, a kind name with loose optional arguments, into a call of the one
 * maker that handles that kind. A table pairs each kind with a closure over the arguments; the
 * matching closure is run, and its apply report or error text becomes the command's answer.
 */
#include "mods/mod_create.h"

#include "mods/apply_engine.h"
#include "mods/cursor_mods.h"
#include "mods/pack_import.h"
#include "mods/sky_mods.h"
#include "mods/smooth_textures.h"
#include "mods/user_file_mods.h"

#include <algorithm>
#include <functional>
#include <iterator>
#include <utility>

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
    std::optional<std::map<std::string, std::string>> const& faces, StepsDone const& steps_done)
{
    // A path left out names no file: each kind then fails as it would for a file it cannot read.
    std::string const chosen = path.value_or("");
    using Maker = std::function<std::expected<ApplyReport, std::string>()>;
    // Building the table makes nothing: a maker runs only when its closure is called. The closures
    // hold the arguments and `chosen` by reference, which is sound because the table dies with
    // this call; one kept for later would refer to values that are gone.
    std::pair<std::string_view, Maker> const makers[] = {
        { "pack", [&] { return import_pack(chosen); } },
        { "skybox-preset", [&] { return mods::create_skybox_preset_mod(preset.value_or("")); } },
        { "skybox-import", [&] { return create_sky_from_images(name, faces, steps_done); } },
        { "cursor-preset", [&] { return mods::create_cursor_preset_mod(preset.value_or("")); } },
        { "cursor", [&] { return create_cursor_from_image(chosen); } },
        { "font", [&] { return create_font_mod(chosen); } },
        { "sound", [&] { return create_sound_mod(chosen); } },
        { "smooth", [] { return mods::build_smooth_textures(); } },
    };
    auto const maker = std::ranges::find(makers, kind, &std::pair<std::string_view, Maker>::first);
    if (maker == std::end(makers))
        return std::unexpected(std::string("Unknown mod type"));
    return reply(maker->second());
}

} // namespace mods
