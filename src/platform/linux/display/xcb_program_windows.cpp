/*
 * Finds the top-level windows that name a process, and marks those that are part of the desktop.
 * The window ids come from the window manager's list or, failing that, from the root's children;
 * two properties are then requested for all of them before any answer is read. Cookies and windows
 * are matched by position, so their order must not change in between. Failed requests end as empty
 * lists or XCB_ATOM_NONE, and nothing is kept between calls.
 */
#include "platform/linux/display/xcb_program_windows.h"

#include "platform/linux/display/xcb_handles.h"

#include <algorithm>
#include <cstring>

namespace platform::xcb {

namespace {

// Only sends the request; values_of must later take the answer, once for each cookie. The limit is
// in 32-bit units, and a longer value is silently cut there.
xcb_get_property_cookie_t ask_property(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // 4096 values: more windows or types than anyone has.
    return xcb_get_property(connection, 0, window, property, type, 0, 4096);
}

std::vector<std::uint32_t> values_of(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    // A property of 8-bit or 16-bit items counts as empty, as does an absent one, whose format is
    // 0.
    if (!reply || reply->format != 32)
        return {};
    // The length is in bytes: 12 bytes make 3 values.
    auto const count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    std::vector<std::uint32_t> values(count);
    std::memcpy(values.data(), xcb_get_property_value(reply.get()), count * 4);
    return values;
}

// The top-level windows when no window manager lists them: those shown, less menus and tooltips
// (which bypass a window manager and belong to a window of their own program).
std::vector<xcb_window_t> shown_children(xcb_connection_t* connection, xcb_window_t root)
{
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr));
    if (!tree)
        return {};
    // The span looks into the tree's reply, so the reply must outlive every use of it below.
    std::span<xcb_window_t const> children(
        xcb_query_tree_children(tree.get()), static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (auto child : children)
        cookies.push_back(xcb_get_window_attributes(connection, child));
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[i], nullptr));
        // A window that was destroyed after the tree was read has no attributes and is passed
        // over.
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            shown.push_back(children[i]);
    }
    return shown;
}

} // namespace

// The result has one entry for each name, even when a request fails, so callers may index it by
// the position of the name. Lengths are passed along, so the names need no terminating zero.
std::vector<xcb_atom_t> intern_atoms(xcb_connection_t* connection, std::span<std::string_view const> names)
{
    std::vector<xcb_intern_atom_cookie_t> cookies;
    for (auto const name : names)
        cookies.push_back(xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(name.size()), name.data()));
    std::vector<xcb_atom_t> atoms;
    for (auto const cookie : cookies) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookie, nullptr));
        atoms.push_back(reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE));
    }
    return atoms;
}

std::vector<std::uint32_t> property_values(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    return values_of(connection, ask_property(connection, window, property, type));
}

ProgramWindows program_windows(xcb_connection_t* connection, xcb_window_t root)
{
    constexpr std::string_view names[] = { "_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_SUPPORTING_WM_CHECK" };
    auto const atoms = intern_atoms(connection, names);
    auto const client_list = atoms[0], pid = atoms[1], type = atoms[2], dock = atoms[3], desktop = atoms[4],
               wm_check = atoms[5];
    ProgramWindows found;
    // Without this atom no window could be tied to a process, so there is nothing to look for.
    if (pid == XCB_ATOM_NONE)
        return found;

    auto const check = property_values(connection, root, wm_check, XCB_ATOM_WINDOW);
    auto windows = property_values(connection, root, client_list, XCB_ATOM_WINDOW);
    // A running manager is believed even when its list is empty: no windows, then. A list without
    // a check window is used too. Only when both are missing are the root's children searched.
    if (!check.empty())
        found.manager = check.front();
    else if (windows.empty())
        windows = shown_children(connection, root);

    // Every question first, then every answer: one round trip to the display, not one a window.
    struct Asked {
        xcb_get_property_cookie_t pid;
        xcb_get_property_cookie_t type;
    };
    std::vector<Asked> asked;
    for (auto window : windows)
        asked.push_back({ ask_property(connection, window, pid, XCB_ATOM_CARDINAL),
            ask_property(connection, window, type, XCB_ATOM_ATOM) });
    for (std::size_t i = 0; i < windows.size(); ++i) {
        // Both answers are taken before the window can be skipped, so no reply is left waiting in
        // the connection.
        auto const owner = values_of(connection, asked[i].pid);
        auto const types = values_of(connection, asked[i].type);
        if (owner.empty() || owner.front() == 0)
            continue;
        // A window may give several types in order of preference; one dock or desktop type among
        // them is enough.
        bool const part_of_desktop
            = std::any_of(types.begin(), types.end(), [&](xcb_atom_t kind) { return kind == dock || kind == desktop; });
        found.windows.push_back({ windows[i], owner.front(), part_of_desktop });
    }
    return found;
}

} // namespace platform::xcb
