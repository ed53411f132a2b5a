#include "platform/window_owners.h"

#include "platform/linux/display/xcb_handles.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// A window names its process in _NET_WM_PID; the window manager lists the windows it manages in
// _NET_CLIENT_LIST and says what each is in _NET_WM_WINDOW_TYPE. Without a window manager the
// mapped children of the root window are the top-level windows.
namespace platform {

namespace {

using xcb::Disconnect;
using xcb::Reply;

struct Atoms {
    xcb_atom_t client_list = XCB_ATOM_NONE;
    xcb_atom_t pid = XCB_ATOM_NONE;
    xcb_atom_t type = XCB_ATOM_NONE;
    xcb_atom_t dock = XCB_ATOM_NONE;
    xcb_atom_t desktop = XCB_ATOM_NONE;
    xcb_atom_t wm_check = XCB_ATOM_NONE;
};

Atoms intern_atoms(xcb_connection_t* connection)
{
    constexpr std::string_view names[] = { "_NET_CLIENT_LIST", "_NET_WM_PID", "_NET_WM_WINDOW_TYPE",
        "_NET_WM_WINDOW_TYPE_DOCK", "_NET_WM_WINDOW_TYPE_DESKTOP", "_NET_SUPPORTING_WM_CHECK" };
    xcb_intern_atom_cookie_t cookies[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i)
        cookies[i] = xcb_intern_atom(connection, 0, static_cast<std::uint16_t>(names[i].size()), names[i].data());
    xcb_atom_t atoms[std::size(names)];
    for (std::size_t i = 0; i < std::size(names); ++i) {
        Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(connection, cookies[i], nullptr));
        atoms[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    }
    return { atoms[0], atoms[1], atoms[2], atoms[3], atoms[4], atoms[5] };
}

xcb_get_property_cookie_t ask_property(
    xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    // 4096 values: more windows or types than anyone has.
    return xcb_get_property(connection, 0, window, property, type, 0, 4096);
}

// The 32-bit values of a property of the asked type; empty when the window has none.
template<class Value> std::vector<Value> values_of(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(connection, cookie, nullptr));
    if (!reply || reply->format != 32)
        return {};
    auto const count = static_cast<std::size_t>(xcb_get_property_value_length(reply.get())) / 4;
    std::vector<Value> values(count);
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
    std::span<xcb_window_t const> children(
        xcb_query_tree_children(tree.get()), static_cast<std::size_t>(xcb_query_tree_children_length(tree.get())));
    std::vector<xcb_get_window_attributes_cookie_t> cookies;
    for (auto child : children)
        cookies.push_back(xcb_get_window_attributes(connection, child));
    std::vector<xcb_window_t> shown;
    for (std::size_t i = 0; i < children.size(); ++i) {
        Reply<xcb_get_window_attributes_reply_t> attributes(
            xcb_get_window_attributes_reply(connection, cookies[i], nullptr));
        if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
            shown.push_back(children[i]);
    }
    return shown;
}

class XcbWindowOwners final : public WindowOwnerList {
public:
    WindowOwners owners() const override
    {
        WindowOwners owners;
        std::unique_ptr<xcb_connection_t, Disconnect> link(xcb_connect(nullptr, nullptr));
        if (!link || xcb_connection_has_error(link.get()))
            return owners;
        auto* connection = link.get();
        xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto const atoms = intern_atoms(connection);
        if (atoms.pid == XCB_ATOM_NONE)
            return owners;

        auto const check
            = values_of<xcb_window_t>(connection, ask_property(connection, root, atoms.wm_check, XCB_ATOM_WINDOW));
        auto windows
            = values_of<xcb_window_t>(connection, ask_property(connection, root, atoms.client_list, XCB_ATOM_WINDOW));
        if (check.empty() && windows.empty())
            windows = shown_children(connection, root);

        // Every question first, then every answer: one round trip to the display, not one a window.
        struct Asked {
            xcb_get_property_cookie_t pid;
            xcb_get_property_cookie_t type;
        };
        std::vector<Asked> asked;
        for (auto window : windows)
            asked.push_back({ ask_property(connection, window, atoms.pid, XCB_ATOM_CARDINAL),
                ask_property(connection, window, atoms.type, XCB_ATOM_ATOM) });
        std::optional<xcb_get_property_cookie_t> manager;
        if (!check.empty())
            manager = ask_property(connection, check.front(), atoms.pid, XCB_ATOM_CARDINAL);

        for (auto const& question : asked) {
            auto const pid = values_of<std::uint32_t>(connection, question.pid);
            auto const types = values_of<xcb_atom_t>(connection, question.type);
            if (pid.empty() || pid.front() == 0)
                continue;
            bool const part_of_desktop = std::any_of(types.begin(), types.end(),
                [&](xcb_atom_t type) { return type == atoms.dock || type == atoms.desktop; });
            (part_of_desktop ? owners.desktop : owners.programs).insert(pid.front());
        }
        if (manager) {
            auto const pid = values_of<std::uint32_t>(connection, *manager);
            if (!pid.empty() && pid.front() != 0)
                owners.desktop.insert(pid.front());
        }
        return owners;
    }
};

} // namespace

WindowOwnerList const& system_window_owners()
{
    static XcbWindowOwners const list;
    return list;
}

} // namespace platform
