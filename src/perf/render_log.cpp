#include "perf/render_log.h"

#include "client/unicode_text.h"
#include "perf/client_files.h"
#include "platform/files.h"
#include "platform/unicode_text.h"
#include "platform/utf8.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <vector>

namespace perf {

namespace {

constexpr std::string_view RENDERER_MARKER = "shaders from pack ";
constexpr std::string_view SIZE_MARKER = "resizing main targets to ";

struct PlayerLog {
    std::filesystem::file_time_type written;
    std::filesystem::path path;
};

// What one log names, and the state of the log when it was read.
struct ReadLog {
    std::uint64_t size = 0;
    std::uint64_t modified_ns = 0;
    RenderInfo named;
};

// The newest logs as last read: the page asks again after every change, and a log that has not
// changed since names the same things.
std::mutex g_read_logs_mutex;
std::map<std::filesystem::path, ReadLog> g_read_logs;

// What the log names; none when it cannot be read.
std::optional<RenderInfo> named_in(std::filesystem::path const& log)
{
    auto const bytes = read_outside_file(log, MAX_LOG_BYTES);
    if (!bytes)
        return std::nullopt;
    auto const text = platform::lossy_utf8(*bytes);
    auto renderer = last_token_after(text, RENDERER_MARKER);
    if (!renderer)
        return RenderInfo {};
    return RenderInfo { std::move(renderer), last_token_after(text, SIZE_MARKER) };
}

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
    std::map<std::filesystem::path, ReadLog> read_now;
    RenderInfo found;
    for (std::size_t i = 0; i < std::min(logs.size(), LOGS_SEARCHED); ++i) {
        auto const facts = platform::file_facts(logs[i].path, platform::Follow::Yes);
        std::optional<RenderInfo> named;
        if (facts) {
            std::lock_guard lock(g_read_logs_mutex);
            auto const known = g_read_logs.find(logs[i].path);
            if (known != g_read_logs.end() && known->second.size == facts->size && known->second.modified_ns == facts->modified_ns)
                named = known->second.named;
        }
        if (!named) {
            named = named_in(logs[i].path);
            // A log that cannot be read names nothing, and is tried again next time.
            if (!named)
                continue;
        }
        if (facts)
            read_now.emplace(logs[i].path, ReadLog { facts->size, facts->modified_ns, *named });
        if (named->renderer) {
            found = *named;
            break;
        }
    }
    std::lock_guard lock(g_read_logs_mutex);
    g_read_logs = std::move(read_now);
    return found;
}

} // namespace perf
