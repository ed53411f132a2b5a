#pragma once

#include <string_view>

namespace platform {

// Whether a process of this executable name belongs to the system rather than to the user: the
// service processes of Wine, in which the game and every other Windows program run (closing one
// would break the Wine setup for them all). Compared without regard to ASCII case.
[[nodiscard]] bool is_system_program(std::string_view name);

} // namespace platform
