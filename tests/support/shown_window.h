#pragma once

#include "support/named_children.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <sys/types.h>

namespace test {

// A child with a window on the X display in DISPLAY that names its process, run by the test
// program close_request_window: its answer to a close request is "quits", "stays" (keeps the
// window open, as a program asking whether to save does) or "deaf" (takes none). It ignores
// SIGTERM.
struct ShownWindow {
    pid_t pid = -1;
    // None (0) when the window did not show within 20 seconds.
    std::uint32_t window = 0;
    std::filesystem::path ready;

    // Whether a close request has reached it, waiting `patience` at most for one.
    [[nodiscard]] bool asked(std::chrono::milliseconds patience) const;
};

// Starts the window's program under `name` among `children` and waits until the window shows;
// the files by which it tells the test so go into `folder`.
[[nodiscard]] ShownWindow show_window(
    NamedChildren& children, std::filesystem::path const& folder, std::string const& name, std::string const& answer);

} // namespace test
