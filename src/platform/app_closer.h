#pragma once

#include "platform/process_list.h"

#include <cstdint>
#include <memory>
#include <string_view>

namespace platform {

// Asks running applications to close, the way a user closing their window would: the
// application may save its work or refuse; nothing is forced.
class AppCloser {
public:
    virtual ~AppCloser() = default;
    // Asks every process of this user whose executable name equals `name` (ASCII case ignored)
    // to close, and returns at once. Never this program itself, the game client or a program of
    // the system (`is_system_program`); an empty name matches nothing. Any thread.
    virtual void close_named(std::string_view name) const = 0;
};

AppCloser const& system_app_closer();

// A closer over `processes` that takes `user` as its own user, for tests that keep it to their
// own children.
[[nodiscard]] std::unique_ptr<AppCloser> app_closer_for(ProcessList const& processes, std::uint32_t user);

} // namespace platform
