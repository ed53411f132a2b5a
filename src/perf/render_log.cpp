#include "perf/render_log.h"

#include "client/unicode_text.h"
#include "perf/client_files.h"
#include "platform/unicode_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <vector>

namespace perf {

namespace {

constexpr std::string_view RENDERER_MARKER = "shaders from pack ";
constexpr std::string_view SIZE_MARKER = "resizing main targets to ";

struct PlayerLog {
    std::filesystem::file_time_type written;
    std::filesystem::path path;
};

std::vector<PlayerLog> player_logs(std::filesystem::path const& folder)
{
    std::vector<PlayerLog> logs;
    std::error_code error;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    // An entry that cannot be read is passed over; a folder that cannot be listed has no logs.
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        auto const name = client::path_text(entries->path().filename());
        if (name.find("_Player_") == std::string::npos || name.find("CrashHandler") != std::string::npos)
            continue;
        std::error_code time_error;
        auto const written = entries->last_write_time(time_error);
        if (!time_error)
            logs.push_back({ written, entries->path() });
    }
    std::stable_sort(logs.begin(), logs.end(), [](auto const& a, auto const& b) { return a.written > b.written; });
    return logs;
}

} // namespace

std::optional<std::string> last_token_after(std::string_view text, std::string_view marker)
{
    auto const at = text.rfind(marker);
    if (at == std::string_view::npos)
        return std::nullopt;
    return std::string(platform::first_word(text.substr(at + marker.size())));
}

RenderInfo last_render_info(std::filesystem::path const& log_folder)
{
    auto const logs = player_logs(log_folder);
    for (std::size_t i = 0; i < std::min(logs.size(), LOGS_SEARCHED); ++i) {
        auto const bytes = read_outside_file(logs[i].path, MAX_LOG_BYTES);
        auto const text = platform::lossy_utf8(bytes ? *bytes : std::string());
        if (auto renderer = last_token_after(text, RENDERER_MARKER))
            return RenderInfo { std::move(renderer), last_token_after(text, SIZE_MARKER) };
    }
    return {};
}

} // namespace perf
