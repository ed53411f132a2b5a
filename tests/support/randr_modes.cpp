/*
 * Adds a mode to an X display over a connection of its own, which closes on every return. It takes
 * the first output of the first screen's root window, looks for the mode by a name built from its
 * numbers, and only when that is absent creates the mode and then attaches it to the output. The
 * replies are malloc'ed by XCB and are freed by hand.
 */
#include "support/randr_modes.h"

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <memory>
#include <string_view>

namespace test {

std::expected<void, std::string> add_display_mode(std::uint16_t width, std::uint16_t height, std::uint32_t dot_clock,
    std::uint16_t htotal, std::uint16_t vtotal, std::uint32_t flags)
{
    std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> connection(
        xcb_connect(nullptr, nullptr), xcb_disconnect);
    if (xcb_connection_has_error(connection.get()))
        return std::unexpected("cannot open the display");
    auto* link = connection.get();
    xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(link)).data->root;
    // Tells the server that this client speaks RandR 1.3, the version that brought the "current
    // resources" request used next. The answer itself is not needed.
    std::free(xcb_randr_query_version_reply(link, xcb_randr_query_version(link, 1, 3), nullptr));
    auto* resources = xcb_randr_get_screen_resources_current_reply(
        link, xcb_randr_get_screen_resources_current(link, root), nullptr);
    if (!resources || xcb_randr_get_screen_resources_current_outputs_length(resources) == 0) {
        std::free(resources);
        return std::unexpected("the display has no output");
    }
    auto const output = xcb_randr_get_screen_resources_current_outputs(resources)[0];
    // For example 1920, 1080 and 148500000 give "1920x1080_148500000". The totals and flags are
    // not in the name, so modes that differ only in those count as the same one.
    std::string const name = std::to_string(width) + "x" + std::to_string(height) + "_" + std::to_string(dot_clock);
    // Made before (by an earlier test on the same display): the display has it, the output
    // offers it already, and a second one of that name would be refused.
    auto const* names = reinterpret_cast<char const*>(xcb_randr_get_screen_resources_current_names(resources));
    auto const* modes = xcb_randr_get_screen_resources_current_modes(resources);
    bool known = false;
    // The names lie end to end without terminators, so each starts where the lengths before it add
    // up to: after "800x600" the next begins at offset 7.
    for (int i = 0, offset = 0; i < xcb_randr_get_screen_resources_current_modes_length(resources); ++i) {
        known = known || std::string_view(names + offset, modes[i].name_len) == name;
        offset += modes[i].name_len;
    }
    // `names` and `modes` point into this reply, so it can be freed only after the search.
    std::free(resources);
    if (known)
        return {};
    xcb_randr_mode_info_t info {};
    info.width = width;
    info.height = height;
    info.dot_clock = dot_clock;
    info.htotal = htotal;
    info.vtotal = vtotal;
    info.name_len = static_cast<std::uint16_t>(name.size());
    info.mode_flags = flags;
    auto* created = xcb_randr_create_mode_reply(
        link, xcb_randr_create_mode(link, root, info, static_cast<std::uint32_t>(name.size()), name.data()), nullptr);
    if (!created)
        return std::unexpected("the display refused the mode " + name);
    xcb_randr_mode_t const mode = created->mode;
    std::free(created);
    // The checked request makes xcb_request_check wait for the server's verdict; null means that
    // it was accepted.
    auto* error = xcb_request_check(link, xcb_randr_add_output_mode_checked(link, output, mode));
    bool const refused = error != nullptr;
    std::free(error);
    if (refused)
        return std::unexpected("the output refused the mode " + name);
    return {};
}

} // namespace test
