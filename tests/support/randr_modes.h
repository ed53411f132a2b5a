#pragma once

#include <cstdint>
#include <expected>
#include <string>

namespace test {

// Adds a mode to the first output of the X display named by DISPLAY, as a monitor would offer
// it. For virtual test displays only: a real desktop's outputs are not the tests' to change.
[[nodiscard]] std::expected<void, std::string> add_display_mode(std::uint16_t width, std::uint16_t height,
    std::uint32_t dot_clock, std::uint16_t htotal, std::uint16_t vtotal, std::uint32_t flags = 0);

} // namespace test
