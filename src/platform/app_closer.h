#pragma once

#include <cstdint>

namespace platform {

// Asks running applications to close, the way a user closing their window would: the
// application may save its work or refuse; nothing is forced.
class AppCloser {
public:
    virtual ~AppCloser() = default;
    // Asks the process of this id to close and returns at once; false when the request could not
    // be sent (the process has gone, or may not be signalled). Never this program itself and never
    // process 0. Which processes may be asked is the caller's choice. Any thread.
    [[nodiscard]] virtual bool ask_to_close(std::uint32_t pid) const = 0;
};

AppCloser const& system_app_closer();

} // namespace platform
