#pragma once

#include <expected>
#include <string>

namespace platform {

// Opens an address in the user's default program for it (the browser for web addresses). The
// address is passed as one argument, never through a shell. Returns once the opener has started.
[[nodiscard]] std::expected<void, std::string> open_url(std::string const& url);

} // namespace platform
