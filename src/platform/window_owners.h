#pragma once

#include <cstdint>
#include <set>

namespace platform {

// Which processes the desktop shows windows of, by the process each window names as its owner.
struct WindowOwners {
    // Processes with an ordinary top-level window, shown or minimised: programs the user works in.
    std::set<std::uint32_t> programs;
    // Processes that draw the desktop itself: the window manager, panels and docks, the desktop
    // background. Closing one of them would take the desktop apart.
    std::set<std::uint32_t> desktop;
};

// The windows of the user's display. Any thread: every call asks the display anew on a
// connection of its own. Without a display both sets are empty.
class WindowOwnerList {
public:
    virtual ~WindowOwnerList() = default;
    [[nodiscard]] virtual WindowOwners owners() const = 0;
};

WindowOwnerList const& system_window_owners();

} // namespace platform
