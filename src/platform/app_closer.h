#pragma once

#include <cstdint>

namespace platform {

// Asks running applications to close, the way a user clicking the close button of their windows
// would: the application may save its work, ask its own question or refuse; nothing is forced.
class AppCloser {
public:
    virtual ~AppCloser() = default;
    // Asks each window that the desktop shows of the process of this id (minimised ones included)
    // to close, as its close button does, and returns at once: true when a request reached at
    // least one window. False when none could be sent: the process has no such window that takes
    // a close request (no window at all, or only windows that a close button ends by cutting
    // their connection), there is no display, or the id is 0 or this program's own. Which
    // processes may be asked is the caller's choice. Any thread.
    [[nodiscard]] virtual bool ask_to_close(std::uint32_t pid) const = 0;
    // Whether the process of this id has ended (also when its parent has not yet collected it).
    // Any thread.
    [[nodiscard]] virtual bool has_ended(std::uint32_t pid) const = 0;
};

AppCloser const& system_app_closer();

} // namespace platform
