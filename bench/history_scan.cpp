// The play-history scan over a folder of client logs, timed on its own, for history_scan.py.
// Usage: history_scan generate <log folder> <logs> <bytes per log>
//        history_scan scan <log folder> <history file>
// "scan" prints the milliseconds of one scan, the sessions it returned and the process's peak
// resident memory in KiB, before and after the scan.

#include "client_log.h"
#include "library/history.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

long peak_kib()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmHWM:"))
            return std::atol(line.c_str() + 6);
    }
    return -1;
}

int generate(std::filesystem::path const& folder, int logs, std::size_t bytes)
{
    std::filesystem::create_directories(folder);
    std::int64_t const first = 1705314645;
    for (int i = 0; i < logs; ++i) {
        std::int64_t const start = first + i * 7200;
        client_log::Session session;
        session.jobId = "bench-" + std::to_string(i);
        session.universeId = 5100231 + static_cast<std::uint64_t>(i % 7);
        session.serverIp = "10.0." + std::to_string(i % 250) + ".17";
        std::ofstream(folder / client_log::file_name(start, static_cast<std::uint32_t>(i)), std::ios::binary)
            << client_log::session_log(session, start, start + 3600, bytes);
    }
    return 0;
}

int scan(std::filesystem::path const& folder, std::filesystem::path const& history)
{
    long const before = peak_kib();
    auto const started = std::chrono::steady_clock::now();
    auto const sessions = library::scan_history_in(folder, history);
    auto const took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    std::printf("%.1f %zu %ld %ld\n", took.count(), sessions.size(), before, peak_kib());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && argc == 5)
        return generate(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10));
    if (mode == "scan" && argc == 4)
        return scan(argv[2], argv[3]);
    std::fprintf(stderr, "usage: history_scan generate <folder> <logs> <bytes> | scan <folder> <history file>\n");
    return 2;
}
