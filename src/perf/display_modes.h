#pragma once

#include "core/records.h"
#include "platform/display_modes.h"

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

// The display modes that game sessions may use.
namespace perf {

// At least this wide; narrower modes are not offered for games.
inline constexpr std::uint32_t MIN_SESSION_WIDTH = 1024;

// The sizes of the display's modes at the current refresh rate and 32 bits per pixel, from 1024
// pixels wide up to the current size, each once, widest first (then tallest first). Empty when
// the current mode cannot be read. Any thread.
[[nodiscard]] std::vector<core::Resolution> display_modes(platform::DisplayModes const&);

// The size for potato mode: among `modes` (widest first) narrower than `current_width`, the one
// whose width is nearest to three quarters of it; on a tie the earlier one. None when no mode is
// narrower.
[[nodiscard]] std::optional<core::Resolution> nearest_lower_mode(
    std::span<core::Resolution const> modes, std::uint32_t current_width);

} // namespace perf
