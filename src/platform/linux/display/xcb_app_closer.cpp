#include "platform/app_closer.h"

#include "platform/linux/display/xcb_handles.h"
#include "platform/linux/display/xcb_program_windows.h"
#include "platform/process_list.h"

#include <xcb/xcb.h>

#include <algorithm>
#include <memory>
#include <string_view>

// A close button asks a window to close through the ICCCM's WM_DELETE_WINDOW protocol: the
// program decides what follows, and may save its work, ask its own question or refuse. A window
// that does not take part in that protocol is ended by the window manager cutting its program's
// connection, which is forcing it, so such a window is never asked. Where a window manager says it
// closes windows on behalf of others (_NET_CLOSE_WINDOW), the request goes through it, as a
// pager's or taskbar's does: it may bring a minimised window back to show the program's question.
namespace platform {

namespace {

// A pager or another program acting on the user's behalf, as the window manager tells requests apart.
constexpr std::uint32_t SOURCE_OTHER = 2;

struct CloseAtoms {
    xcb_atom_t protocols = XCB_ATOM_NONE;
    xcb_atom_t delete_window = XCB_ATOM_NONE;
    xcb_atom_t supported = XCB_ATOM_NONE;
    xcb_atom_t close_window = XCB_ATOM_NONE;
};

CloseAtoms intern_close_atoms(xcb_connection_t* connection)
{
    constexpr std::string_view names[] = { "WM_PROTOCOLS", "WM_DELETE_WINDOW", "_NET_SUPPORTED", "_NET_CLOSE_WINDOW" };
    auto const atoms = xcb::intern_atoms(connection, names);
    return { atoms[0], atoms[1], atoms[2], atoms[3] };
}

bool holds(std::vector<std::uint32_t> const& values, xcb_atom_t atom)
{
    return atom != XCB_ATOM_NONE && std::ranges::find(values, atom) != values.end();
}

// Sends the message and waits for the display to take it: false when it could not (the window
// has gone meanwhile).
bool send_message(
    xcb_connection_t* connection, xcb_window_t to, std::uint32_t mask, xcb_client_message_event_t const& message)
{
    auto const cookie = xcb_send_event_checked(connection, 0, to, mask, reinterpret_cast<char const*>(&message));
    xcb::Reply<xcb_generic_error_t> error(xcb_request_check(connection, cookie));
    return !error;
}

bool ask_window(
    xcb_connection_t* connection, xcb_window_t root, xcb_window_t window, CloseAtoms const& atoms, bool through_manager)
{
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    if (through_manager) {
        message.type = atoms.close_window;
        message.data.data32[0] = XCB_CURRENT_TIME;
        message.data.data32[1] = SOURCE_OTHER;
        return send_message(
            connection, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT, message);
    }
    message.type = atoms.protocols;
    message.data.data32[0] = atoms.delete_window;
    message.data.data32[1] = XCB_CURRENT_TIME;
    return send_message(connection, window, XCB_EVENT_MASK_NO_EVENT, message);
}

class XcbAppCloser final : public AppCloser {
public:
    bool ask_to_close(std::uint32_t pid) const override
    {
        if (pid == 0 || pid == current_process_id())
            return false;
        std::unique_ptr<xcb_connection_t, xcb::Disconnect> link(xcb_connect(nullptr, nullptr));
        if (!link || xcb_connection_has_error(link.get()))
            return false;
        auto* connection = link.get();
        xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto const atoms = intern_close_atoms(connection);
        if (atoms.protocols == XCB_ATOM_NONE || atoms.delete_window == XCB_ATOM_NONE)
            return false;
        auto const found = xcb::program_windows(connection, root);
        bool const through_manager = found.manager
            && holds(xcb::property_values(connection, root, atoms.supported, XCB_ATOM_ATOM), atoms.close_window);
        bool asked = false;
        for (auto const& window : found.windows) {
            // A panel or the desktop background has no close button.
            if (window.pid != pid || window.part_of_desktop)
                continue;
            if (!holds(
                    xcb::property_values(connection, window.id, atoms.protocols, XCB_ATOM_ATOM), atoms.delete_window))
                continue;
            asked = ask_window(connection, root, window.id, atoms, through_manager) || asked;
        }
        return asked;
    }

    bool has_ended(std::uint32_t pid) const override { return !system_process_list().find(pid); }
};

} // namespace

AppCloser const& system_app_closer()
{
    static XcbAppCloser const closer;
    return closer;
}

} // namespace platform
