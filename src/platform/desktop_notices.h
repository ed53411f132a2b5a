#pragma once

#include <expected>
#include <string>

namespace platform {

// Tells the player something through the desktop's own notifications, as from the program (its
// name and icon), with `body` as the notice's words. Fails, saying why, where no notification
// service takes it (none runs, or the library that reaches one is missing). Any thread; returns
// once the service has answered.
[[nodiscard]] std::expected<void, std::string> show_desktop_notice(std::string const& body);

} // namespace platform
