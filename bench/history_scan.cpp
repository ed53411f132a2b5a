// The play-history scan over a folder of client logs, timed on its own, for history_scan.py.
// Usage: history_scan generate <log folder> <logs> <bytes per log> [first log number]
//        history_scan history <history file> <sessions>
//        history_scan scan <log folder> <history file>
//        history_scan rescan <log folder> <history file> <folder of new logs>
// "scan" prints the milliseconds of one scan in a new process, the sessions its figures count and
// the process's peak resident memory in KiB, before and after the scan.
// "rescan" scans once, moves the new logs into the log folder and scans again; it prints the
// second scan's wall and processor milliseconds and the log bytes it read, then the same for
// writing the history file that the second scan changed, and the process's peak resident memory.

#include "client_log.h"
#include "library/history.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>

namespace {

constexpr std::int64_t FIRST_START = 1705314645;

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

double processor_ms()
{
    rusage usage {};
    ::getrusage(RUSAGE_SELF, &usage);
    auto const ms = [](timeval const& time) { return time.tv_sec * 1000.0 + time.tv_usec / 1000.0; };
    return ms(usage.ru_utime) + ms(usage.ru_stime);
}

// Wall and processor milliseconds of the work.
template<class Work> std::pair<double, double> timed(Work const& work)
{
    double const cpu = processor_ms();
    auto const started = std::chrono::steady_clock::now();
    work();
    auto const took = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started);
    return { took.count(), processor_ms() - cpu };
}

// Logs of one session each, two hours apart from the `first`th on, after every session of a
// generated history.
int generate(std::filesystem::path const& folder, int logs, std::size_t bytes, int first)
{
    std::filesystem::create_directories(folder);
    for (int i = first; i < first + logs; ++i) {
        std::int64_t const start = FIRST_START + i * 7200;
        client_log::Session session;
        session.jobId = "bench-" + std::to_string(i);
        session.universeId = 5100231 + static_cast<std::uint64_t>(i % 7);
        session.serverIp = "10.0." + std::to_string(i % 250) + ".17";
        std::ofstream(folder / client_log::file_name(start, static_cast<std::uint32_t>(i)), std::ios::binary)
            << client_log::session_log(session, start, start + 3600, bytes);
    }
    return 0;
}

// A history of sessions an hour apart that ended before the first generated log.
int history(std::filesystem::path const& file, long sessions)
{
    std::string text;
    library::HistoryTextWriter writer(text);
    for (long i = 0; i < sessions; ++i) {
        char job[64];
        std::snprintf(job, sizeof job, "%08lx-5b1e-4c7d-9a3f-%012lx", static_cast<unsigned long>(i), static_cast<unsigned long>(i * 7919));
        std::int64_t const start = FIRST_START - (sessions - i) * 3600;
        writer.add(library::HistoryEntry { job, 9920431 + static_cast<std::uint64_t>(i % 300), 4823110 + static_cast<std::uint64_t>(i % 300),
            "10.0." + std::to_string(i % 250) + ".17", 1284561, start, start + 1800 });
    }
    writer.finish();
    std::ofstream(file, std::ios::binary) << text;
    return 0;
}

std::uint32_t sessions_counted(library::HistorySummary const& summary)
{
    std::uint32_t sessions = 0;
    for (auto const& game : summary.games)
        sessions += game.sessions;
    return sessions;
}

int scan(std::filesystem::path const& folder, std::filesystem::path const& file)
{
    long const before = peak_kib();
    library::PlayHistory history(folder, file);
    library::HistorySummary summary;
    auto const [wall, cpu] = timed([&] { summary = history.scan(); });
    std::printf("%.1f %u %ld %ld\n", wall, sessions_counted(summary), before, peak_kib());
    return 0;
}

int rescan(std::filesystem::path const& folder, std::filesystem::path const& file, std::filesystem::path const& new_logs)
{
    library::PlayHistory history(folder, file);
    (void)history.scan();
    for (auto const& log : std::filesystem::directory_iterator(new_logs))
        std::filesystem::rename(log.path(), folder / log.path().filename());
    library::HistorySummary summary;
    auto const [scan_wall, scan_cpu] = timed([&] { summary = history.scan(); });
    auto const work = history.last_work();
    auto const [write_wall, write_cpu] = timed([&] { history.flush(); });
    std::printf("%.2f %.2f %llu %.1f %.1f %u %ld\n", scan_wall, scan_cpu, static_cast<unsigned long long>(work.logs.bytes_read),
        write_wall, write_cpu, sessions_counted(summary), peak_kib());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    std::string const mode = argc > 1 ? argv[1] : "";
    if (mode == "generate" && (argc == 5 || argc == 6))
        return generate(argv[2], std::atoi(argv[3]), std::strtoull(argv[4], nullptr, 10), argc == 6 ? std::atoi(argv[5]) : 0);
    if (mode == "history" && argc == 4)
        return history(argv[2], std::atol(argv[3]));
    if (mode == "scan" && argc == 4)
        return scan(argv[2], argv[3]);
    if (mode == "rescan" && argc == 5)
        return rescan(argv[2], argv[3], argv[4]);
    std::fprintf(stderr,
        "usage: history_scan generate <folder> <logs> <bytes> [first] | history <file> <sessions> | scan <folder> <history file>"
        " | rescan <folder> <history file> <new logs>\n");
    return 2;
}
