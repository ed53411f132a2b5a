// A stand-in for the game client in tests. Installed as ".../Versions/<hash>/RobloxPlayerBeta.exe",
// it writes what it was started with (process id, arguments, working folder, nice value, open descriptors, what its standard
// input and outputs are) as JSON
// to $VASK_FAKE_CLIENT_RECORD, or to "fake-client-record.json" beside itself, and then runs
// until it is stopped (SIGTERM or SIGINT) or $VASK_FAKE_CLIENT_LIFETIME seconds (default 120)
// have passed, so that a test that fails half-way leaves no process behind for long.
//
// With $VASK_FAKE_CLIENT_SESSION set to a JSON object ({"jobId", "placeId", "universeId",
// "userId", "serverIp"}, each optional) it also plays a game session in a log of its own under
// LOCALAPPDATA's "Roblox/logs", as the client does: the join lines at start, a line of chatter
// every second, and the leaving lines when it is stopped. The place defaults to the placeId of
// the launch URI; the other defaults are those of client_log::Session.

#include "client_log.h"
#include "core/clock.h"
#include "core/state_files.h"
#include "platform/known_folders.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sys/resource.h>
#include <unistd.h>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void on_signal(int)
{
    g_stop = 1;
}

std::filesystem::path record_path()
{
    if (char const* path = std::getenv("VASK_FAKE_CLIENT_RECORD"); path && *path)
        return path;
    std::error_code error;
    auto self = std::filesystem::read_symlink("/proc/self/exe", error);
    return self.parent_path() / "fake-client-record.json";
}

std::uint64_t place_in_uri(std::string const& uri)
{
    auto const at = uri.find("placeId=");
    if (at == std::string::npos)
        return 0;
    return std::strtoull(uri.c_str() + at + 8, nullptr, 10);
}

// Where the session is logged, or none when no session is asked for.
std::optional<std::filesystem::path> start_session_log(int argc, char** argv)
{
    char const* description = std::getenv("VASK_FAKE_CLIENT_SESSION");
    if (!description || !*description)
        return std::nullopt;
    auto const asked = nlohmann::json::parse(description, nullptr, false);
    client_log::Session session;
    session.jobId += "-" + std::to_string(::getpid());
    if (auto const place = argc > 1 ? place_in_uri(argv[1]) : 0)
        session.placeId = place;
    try {
        if (asked.is_object()) {
            session.jobId = asked.value("jobId", session.jobId);
            session.placeId = asked.value("placeId", session.placeId);
            session.universeId = asked.value("universeId", session.universeId);
            session.userId = asked.value("userId", session.userId);
            session.serverIp = asked.value("serverIp", session.serverIp);
        }
    } catch (nlohmann::json::exception const&) {
        // A member of the wrong kind keeps its default.
    }
    auto const root = platform::known_folder(platform::KnownFolder::LocalAppData);
    if (!root)
        return std::nullopt;
    auto const folder = platform::join_windows_path(*root, "Roblox\\logs");
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    auto const now = static_cast<std::int64_t>(core::unix_now());
    auto const log = folder / client_log::file_name(now, static_cast<std::uint32_t>(::getpid()));
    std::ofstream(log, std::ios::binary) << client_log::chatter(now, 0) << client_log::joined(session, now);
    return log;
}

void append(std::optional<std::filesystem::path> const& log, std::string const& lines)
{
    if (log)
        std::ofstream(*log, std::ios::binary | std::ios::app) << lines;
}

} // namespace

int main(int argc, char** argv)
{
    std::signal(SIGTERM, on_signal);
    std::signal(SIGINT, on_signal);

    nlohmann::ordered_json record;
    record["pid"] = ::getpid();
    record["argv"] = nlohmann::ordered_json::array();
    for (int i = 0; i < argc; ++i)
        record["argv"].push_back(argv[i]);
    std::error_code error;
    record["cwd"] = std::filesystem::current_path(error).string();
    errno = 0;
    record["nice"] = ::getpriority(PRIO_PROCESS, 0);
    record["fds"] = nlohmann::ordered_json::array();
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/fd", error))
        record["fds"].push_back(std::atoi(entry.path().filename().c_str()));
    record["streams"] = nlohmann::ordered_json::array();
    for (int fd = 0; fd < 3; ++fd) {
        auto target = std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd), error);
        record["streams"].push_back(error ? std::string() : target.string());
    }
    if (auto written = core::replace_file(platform::tree_path_of(record_path()), record.dump(), core::unchecked_file()); !written)
        return 1;

    auto const log = start_session_log(argc, argv);

    int lifetime = 120;
    if (char const* text = std::getenv("VASK_FAKE_CLIENT_LIFETIME"); text && *text)
        lifetime = std::atoi(text);
    for (int tenths = 1; !g_stop && tenths <= lifetime * 10; ++tenths) {
        ::usleep(100 * 1000);
        if (tenths % 10 == 0)
            append(log, client_log::chatter(static_cast<std::int64_t>(core::unix_now()), static_cast<std::size_t>(tenths)));
    }
    append(log, client_log::left(static_cast<std::int64_t>(core::unix_now())));
    return 0;
}
