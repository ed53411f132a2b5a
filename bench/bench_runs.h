#pragma once

// What the file benchmarks share: writing their input files, starting the system's tool they are
// measured beside, timing and summing up alternating runs, and the machine's load and the
// process's memory.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <spawn.h>
#include <string>
#include <string_view>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace bench {

// Writes `bytes` as the whole file at `path`, making its folders first.
inline void write_file(std::filesystem::path const& path, std::string const& bytes)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The argument vector posix_spawn takes: pointers into `arguments`, ended by a null.
inline std::vector<char*> argv_of(std::vector<std::string> const& arguments)
{
    std::vector<char*> argv;
    for (auto const& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Runs a program with the arguments (in `folder` when one is given), its output thrown away;
// false when it fails.
inline bool run_tool(std::vector<std::string> const& arguments, std::filesystem::path const& folder = {})
{
    auto argv = argv_of(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    if (!folder.empty())
        posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    pid_t child = 0;
    int const started = posix_spawnp(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    int status = 0;
    return started == 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Runs a program with the arguments and gives what it wrote on its standard output; nothing when
// it could not be started or failed.
inline std::optional<std::string> output_of(std::vector<std::string> const& arguments)
{
    int channel[2];
    if (::pipe(channel) != 0)
        return std::nullopt;
    auto argv = argv_of(arguments);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, channel[1], 1);
    posix_spawn_file_actions_addclose(&actions, channel[0]);
    pid_t child = 0;
    int const started = posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(channel[1]);
    std::string text;
    char buffer[256];
    for (ssize_t got; (got = ::read(channel[0], buffer, sizeof buffer)) > 0;)
        text.append(buffer, static_cast<std::size_t>(got));
    ::close(channel[0]);
    int status = 0;
    if (started != 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return text;
}

inline double seconds(std::function<void()> const& work)
{
    auto const start = std::chrono::steady_clock::now();
    work();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// The load averages of the last one and five minutes, as the system gives them.
inline std::string load_average()
{
    std::ifstream file("/proc/loadavg");
    std::string one, five;
    file >> one >> five;
    return one + " " + five;
}

// A line of /proc/self/status ("VmRSS:", "VmHWM:"), in KiB.
inline long status_kib(char const* key)
{
    std::ifstream file("/proc/self/status");
    std::string line;
    while (std::getline(file, line)) {
        if (line.starts_with(key))
            return std::atol(line.c_str() + std::string_view(key).size());
    }
    return -1;
}

// A benchmark's own folder: `argv[1]` (else the temporary folder) joined with "<name>-<pid>",
// emptied, with the program's data, the client's install and the runtime folder pointed inside
// it, so a run never touches the user's own. The rounds come from `argv[2]`.
struct BenchFolder {
    std::filesystem::path root;
    int rounds;
};

inline BenchFolder start_bench(int argc, char** argv, std::string const& name, int default_rounds)
{
    std::filesystem::path const base = argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path();
    BenchFolder folder { base / (name + "-" + std::to_string(::getpid())), argc > 2 ? std::atoi(argv[2]) : default_rounds };
    std::filesystem::remove_all(folder.root);
    ::setenv("APPDATA", (folder.root / "AppData").c_str(), 1);
    ::setenv("LOCALAPPDATA", (folder.root / "Local").c_str(), 1);
    ::setenv("ProgramFiles(x86)", (folder.root / "ProgramFiles").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (folder.root / "run").c_str(), 1);
    std::printf("work folder %s, %d rounds, load average %s\n", folder.root.c_str(), folder.rounds, load_average().c_str());
    return folder;
}

} // namespace bench
