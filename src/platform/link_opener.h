#pragma once

#include <chrono>
#include <expected>
#include <string>

namespace platform {

// How long the opener is given to say that it could not open an address. A desktop's opener
// answers at once; one that runs the browser itself goes on running with it, and counts as
// having opened the address once this has passed.
inline constexpr std::chrono::milliseconds OPENER_PATIENCE { 5000 };

// Opens an address in the user's default program for it (the browser for web addresses). The
// address is passed as one argument, never through a shell. Fails, with a sentence fit to show,
// when the opener cannot start or reports within `patience` that it could not open the address
// (no browser found, the desktop's handler failed). Blocks its thread until then; any thread.
[[nodiscard]] std::expected<void, std::string> open_url(
    std::string const& url, std::chrono::milliseconds patience = OPENER_PATIENCE);

} // namespace platform
