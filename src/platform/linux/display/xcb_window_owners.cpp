/*
 * Sorts the processes that own windows into those that make up the desktop and those that are
 * ordinary programs. Each call opens its own connection and closes it on return, so the shared
 * list object holds no state; without a display the result is empty.
 */
#include "platform/window_owners.h"

#include "platform/linux/display/xcb_handles.h"
#include "platform/linux/display/xcb_program_windows.h"

#include <xcb/xcb.h>

#include <memory>
#include <string_view>

namespace platform {

namespace {

class XcbWindowOwners final : public WindowOwnerList {
public:
    WindowOwners owners() const override
    {
        WindowOwners owners;
        std::unique_ptr<xcb_connection_t, xcb::Disconnect> link(xcb_connect(nullptr, nullptr));
        if (!link || xcb_connection_has_error(link.get()))
            return owners;
        auto* connection = link.get();
        xcb_window_t const root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
        auto const found = xcb::program_windows(connection, root);
        // The choice is made for each window, so a process with both a panel and an ordinary
        // window goes into both groups.
        for (auto const& window : found.windows)
            (window.part_of_desktop ? owners.desktop : owners.programs).insert(window.pid);
        // The window manager draws the desktop too: its check window names its process.
        if (found.manager) {
            constexpr std::string_view pid_name[] = { "_NET_WM_PID" };
            // front() is valid because intern_atoms returns one atom for each name. If that atom
            // is XCB_ATOM_NONE the request fails and the list is empty, as for a manager that
            // names no process.
            auto const pid = xcb::property_values(
                connection, *found.manager, xcb::intern_atoms(connection, pid_name).front(), XCB_ATOM_CARDINAL);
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
