// A stand-in for the game client in tests. Installed as ".../Versions/<hash>/RobloxPlayerBeta.exe",
// it writes what it was started with (process id, arguments, working folder, nice value, open descriptors, what its standard
// input and outputs are) as JSON
// to $VASK_FAKE_CLIENT_RECORD, or to "fake-client-record.json" beside itself, and then runs
// until it is stopped (SIGTERM or SIGINT) or $VASK_FAKE_CLIENT_LIFETIME seconds (default 120)
// have passed, so that a test that fails half-way leaves no process behind for long.

#include "core/state_files.h"

#include <nlohmann/json.hpp>

#include <csignal>
#include <cstdlib>
#include <filesystem>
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
    if (auto written = core::write_file_atomic(record_path(), record.dump()); !written)
        return 1;

    int lifetime = 120;
    if (char const* text = std::getenv("VASK_FAKE_CLIENT_LIFETIME"); text && *text)
        lifetime = std::atoi(text);
    for (int tenths = 0; !g_stop && tenths < lifetime * 10; ++tenths)
        ::usleep(100 * 1000);
    return 0;
}
