#pragma once

#include <xcb/xcb.h>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The windows of programs on an X display, as the desktop shows them. A window names its process
// in _NET_WM_PID; the window manager lists the windows it manages in _NET_CLIENT_LIST and says
// what each is in _NET_WM_WINDOW_TYPE. Without a window manager the shown children of the root
// window are the top-level windows.
namespace platform::xcb {

// A top-level window and the process it names as its owner.
struct ProgramWindow {
    xcb_window_t id = XCB_WINDOW_NONE;
    std::uint32_t pid = 0;
    // A panel or dock, or the desktop background: a part of the desktop itself.
    bool part_of_desktop = false;
};

struct ProgramWindows {
    // Those the window manager lists (minimised ones included), else those shown; windows that
    // name no process are left out.
    std::vector<ProgramWindow> windows;
    // The window by which a running window manager says so (_NET_SUPPORTING_WM_CHECK).
    std::optional<xcb_window_t> manager;
};

// Asks the display in one round trip; a display without the hints' atoms has no such windows.
[[nodiscard]] ProgramWindows program_windows(xcb_connection_t*, xcb_window_t root);

// The atoms of these names, in their order; XCB_ATOM_NONE for any the display does not give.
[[nodiscard]] std::vector<xcb_atom_t> intern_atoms(xcb_connection_t*, std::span<std::string_view const> names);

// The 32-bit values of a property of the asked type (at most 4096), in one round trip; empty
// when the window has none.
[[nodiscard]] std::vector<std::uint32_t> property_values(
    xcb_connection_t*, xcb_window_t, xcb_atom_t property, xcb_atom_t type);

} // namespace platform::xcb
