#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Which rendering interface and render size the game client used at its last start, as its
// player logs tell.
namespace perf {

struct RenderInfo {
    std::optional<std::string> renderer;
    std::optional<std::string> size;
    bool operator==(RenderInfo const&) const = default;
};

// Logs are read whole; one larger than this is passed over as unreadable.
inline constexpr std::size_t MAX_LOG_BYTES = 256 * 1024 * 1024;
// Only the newest player logs are looked at.
inline constexpr std::size_t LOGS_SEARCHED = 4;

// The word after the last `marker` in `text`, past any white space; empty when only white space
// follows, none when the marker is absent.
[[nodiscard]] std::optional<std::string> last_token_after(std::string_view text, std::string_view marker);

// From the newest of the four newest player logs in `log_folder` (names with "_Player_" and
// without "CrashHandler", newest last-write time first) that names a rendering interface. Both
// none when no such log is there. A log whose size and last-write time are those it had at the
// last call is not read again. Never fails. Any thread.
[[nodiscard]] RenderInfo last_render_info(std::filesystem::path const& log_folder);

} // namespace perf
