/*
 * Gathers one JSON reply for the page from the stored record, the client's files and the system
 * interfaces passed in. The client and display readings are taken first, then the reply is filled
 * key by key, with the remaining sources asked as their keys are reached. The sources are read one
 * after another, so the reply is not a single atomic picture of the system.
 */
#include "perf/snapshot.h"

#include "client/log_folder.h"
#include "core/records.h"
#include "perf/closable_apps.h"
#include "perf/display_colour.h"
#include "perf/display_modes.h"
#include "perf/flag_file.h"
#include "perf/flag_table.h"
#include "perf/framerate_cap.h"
#include "perf/potato.h"
#include "perf/render_log.h"
#include "perf/session_options.h"

namespace perf {

namespace {

using Json = nlohmann::ordered_json;

// A missing text becomes JSON null, so its key still appears in the reply.
Json optional_text(std::optional<std::string> const& text)
{
    return text ? Json(*text) : Json(nullptr);
}

// Rows keep the order of flag_table(), and ordered_json keeps the keys in the order they are set
// here.
Json flag_rows()
{
    auto rows = Json::array();
    for (auto const& row : flag_table()) {
        Json object = Json::object();
        object["name"] = row.name;
        object["kind"] = row.kind;
        object["category"] = row.category;
        object["label"] = row.label;
        object["desc"] = row.desc;
        object["min"] = row.min;
        object["max"] = row.max;
        rows.push_back(std::move(object));
    }
    return rows;
}

} // namespace

CommandResult perf_get(PerfPlatform const& system)
{
    auto const fps = read_framerate_cap(system.environment);
    auto const render = last_render_info(client::log_folder(system.environment));
    auto modes = Json::array();
    // Only the size is passed on: a 1920 by 1080 mode becomes [1920, 1080].
    for (auto const& mode : display_modes(system.displays))
        modes.push_back(Json::array({ mode.width, mode.height }));
    auto const current = system.displays.current();
    auto const hdr = system.advanced_colour.state();

    Json reply = Json::object();
    reply["perf"] = core::perf_json(core::load_perf());
    reply["allowed"] = flag_rows();
    reply["fps"] = fps ? Json(*fps) : Json(nullptr);
    reply["renderer"] = optional_text(render.renderer);
    reply["renderSize"] = optional_text(render.size);
    reply["modes"] = std::move(modes);
    // Unlike the entries of "modes", this one carries the refresh rate too, such as [1920, 1080,
    // 60].
    reply["currentMode"] = current ? Json::array({ current->width, current->height, current->refresh }) : Json(nullptr);
    reply["hdrSupported"] = hdr.supported;
    reply["hdrOn"] = hdr.on;
    reply["apps"] = closable_apps({ system.processes.running(), system.user, system.self, system.windows.owners(),
        system.desktop_entries.program_names() });
    reply["smooth"] = has_smooth_textures(system.smooth_textures);
    reply["colourSupported"] = colour_presets_available(system.colour);
    reply["powerSupported"] = power_boost_available(system.power);
    // These two helpers add their own keys to the reply, so it must already exist as an object.
    put_flags_left(reply, flags_left_in_client(system.environment));
    put_flags_foreign(reply, flags_foreign_in_client(system.environment));
    return reply;
}

} // namespace perf
