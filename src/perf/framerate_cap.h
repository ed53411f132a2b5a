#pragma once

#include "perf/command_result.h"
#include "platform/environment.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The game client's own frame-rate cap: the "FramerateCap" item of "GlobalBasicSettings_13.xml",
// one file for every client version, and the cap the user chose in "perf.json".
namespace perf {

inline constexpr std::uint32_t MIN_FPS_CAP = 15;
inline constexpr std::uint32_t MAX_FPS_CAP = 1000;

// "Roblox\GlobalBasicSettings_13.xml" in the LOCALAPPDATA folder, names matched as the client
// matches them.
[[nodiscard]] std::filesystem::path framerate_settings_path(
    platform::Environment const& = platform::process_environment());

// A value the client would read as a cap: white space around an optional "+" and 1 or more
// digits, at most 4294967295.
[[nodiscard]] std::optional<std::uint32_t> parse_cap(std::string_view value);

// The cap the file holds now, or none when it cannot be read as UTF-8, has no item or the item
// holds no cap. Never fails. Any thread.
[[nodiscard]] std::optional<std::uint32_t> read_framerate_cap(
    platform::Environment const& = platform::process_environment());

// Puts `cap` (not range-checked) into the file's first "FramerateCap" item, changing no other
// byte; writes nothing when the item already holds it. The file is replaced whole, never left
// torn. Fails with the missing-file, missing-item or format message, a message that says why the
// file cannot be read (too large, not UTF-8, the system's error), or the system's error text.
[[nodiscard]] std::expected<void, std::string> write_framerate_cap(
    std::uint32_t cap, platform::Environment const& = platform::process_environment());

// With a cap (15 to 1000): remembers the client's own value, whatever the item holds, the first
// time (while no cap is in force), writes the cap and stores it. With none: writes the remembered
// value back exactly as it was, if any, and clears the cap and what was remembered. "perf.json" is
// saved only after the client's file took the value.
[[nodiscard]] std::expected<void, std::string> set_fps_cap(
    std::optional<std::uint32_t> cap, platform::Environment const& = platform::process_environment());

// The command `perf_fps`: null, or the message of `set_fps_cap`.
[[nodiscard]] CommandResult perf_fps(
    std::optional<std::uint32_t> cap, platform::Environment const& = platform::process_environment());

} // namespace perf
