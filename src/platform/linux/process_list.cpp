/*
 * Answers questions about processes by reading /proc afresh at each call, with no cache between
 * calls. The full listing turns numeric folder names into ids and hands each to read_process,
 * which takes the state and user from "status" and then a name from the "exe" link or, failing
 * that, from the command line. A lookup by id goes straight to that same step, so both give the
 * same answer for the same process. A process may end between two reads, so a failed read drops
 * that process and the scan goes on. The folder check walks /proc on its own and compares link
 * targets without building process entries.
 */
#include "platform/process_list.h"

#include "platform/linux/exe_link.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <limits>
#include <signal.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

// An empty file gives an empty string; only a failed open or read gives nothing. The size is
// tested before each read, so short reads can carry the result up to 4095 bytes past the cap.
std::optional<std::string> read_small_file(std::string const& path)
{
    int const fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return std::nullopt;
    std::string content;
    std::array<char, 4096> buffer;
    // /proc files are small; the cap keeps a hostile command line from growing without end.
    while (content.size() < 64 * 1024) {
        ssize_t const got = ::read(fd, buffer.data(), buffer.size());
        if (got < 0) {
            if (errno == EINTR)
                continue;
            ::close(fd);
            return std::nullopt;
        }
        if (got == 0)
            break;
        content.append(buffer.data(), static_cast<std::size_t>(got));
    }
    ::close(fd);
    return content;
}

// Splits at both kinds of slash because Wine programs report Windows paths: "C:\Games\client.exe"
// gives "client.exe". A path that ends in a slash gives an empty name, which read_process treats
// as no name.
std::string_view last_component(std::string_view path)
{
    if (auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
        return path.substr(slash + 1);
    return path;
}

std::optional<std::string> exe_name(std::string const& folder)
{
    auto path = detail::read_exe_link(folder + "/exe");
    if (!path)
        return std::nullopt;
    return std::string(last_component(*path));
}

std::optional<std::string> argv0_name(std::string const& folder)
{
    auto cmdline = read_small_file(folder + "/cmdline");
    if (!cmdline)
        return std::nullopt;
    std::string_view argv0(*cmdline);
    // Arguments in "cmdline" are separated by NUL bytes. Without one, find() gives npos and the
    // whole text is taken.
    argv0 = argv0.substr(0, argv0.find('\0'));
    return std::string(last_component(argv0));
}

// A Windows program under Wine runs in Wine's loader; its own name is only in argv[0], which
// Wine sets to the Windows path of the executable.
bool is_wine_loader(std::string_view name)
{
    return name == "wine" || name == "wine64" || name == "wine-preloader" || name == "wine64-preloader";
}

struct Status {
    bool zombie = false;
    std::uint32_t uid = 0;
};

std::optional<Status> read_status(std::string const& folder)
{
    auto text = read_small_file(folder + "/status");
    if (!text)
        return std::nullopt;
    Status status;
    std::string_view rest(*text);
    bool seen_uid = false;
    while (!rest.empty()) {
        std::size_t const end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        // A last line without a newline leaves nothing to read, which ends the loop; npos + 1
        // would wrap to 0 and repeat the line for ever.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("State:")) {
            auto state = line.substr(6);
            // For a blank value the search gives npos, so it is clamped to the length; removing
            // more than the view holds is undefined.
            state.remove_prefix(std::min(state.find_first_not_of(" \t"), state.size()));
            status.zombie = !state.empty() && (state.front() == 'Z' || state.front() == 'X');
        } else if (line.starts_with("Uid:")) {
            auto value = line.substr(4);
            value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
            // Parsing stops at the first non-digit, so of the ids on the line only the first, the
            // real user id, is taken: "1000 1001 1001 1001" gives 1000.
            auto [end_ptr, error] = std::from_chars(value.data(), value.data() + value.size(), status.uid);
            seen_uid = error == std::errc();
        }
    }
    if (!seen_uid)
        return std::nullopt;
    return status;
}

// The state is checked before the name, so a dead process that its parent has not yet reaped is
// left out without further reads.
std::optional<ProcessInfo> read_process(std::uint32_t pid)
{
    std::string const folder = "/proc/" + std::to_string(pid);
    auto status = read_status(folder);
    if (!status || status->zombie)
        return std::nullopt;
    auto process_name = exe_name(folder);
    if (!process_name || process_name->empty() || is_wine_loader(*process_name))
        process_name = argv0_name(folder);
    if (!process_name || process_name->empty())
        return std::nullopt;
    return ProcessInfo { pid, std::move(*process_name), status->uid };
}

class LinuxProcessList final : public ProcessList {
public:
    std::vector<ProcessInfo> running() const override
    {
        std::vector<ProcessInfo> processes;
        DIR* proc = ::opendir("/proc");
        if (!proc)
            return processes;
        while (dirent const* entry = ::readdir(proc)) {
            std::string_view const name(entry->d_name);
            std::uint32_t pid = 0;
            auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
            // The whole name must be a number: "self" fails to parse, and "12ab" parses as 12 but
            // stops before the end.
            if (error != std::errc() || end != name.data() + name.size())
                continue;
            if (auto process = read_process(pid))
                processes.push_back(std::move(*process));
        }
        ::closedir(proc);
        // readdir() promises no order, so the list is sorted to give callers ascending ids.
        std::sort(processes.begin(), processes.end(), [](auto const& a, auto const& b) { return a.pid < b.pid; });
        return processes;
    }

    // One process's folder instead of the whole list: the overlay asks this five times a second.
    std::optional<ProcessInfo> find(std::uint32_t pid) const override
    {
        if (pid == 0)
            return std::nullopt;
        return read_process(pid);
    }
};

} // namespace

ProcessList const& system_process_list()
{
    // Built at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static LinuxProcessList const list;
    return list;
}

std::uint32_t current_user_id()
{
    return ::getuid();
}

bool process_alive(std::uint32_t pid)
{
    // Zero and ids past the signed range would name process groups to kill().
    if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max()))
        return false;
    // Signal 0 delivers nothing and runs just kill()'s checks: true means that the id exists and
    // that this program may signal it. A zombie still counts.
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool process_runs_from(std::filesystem::path const& folder)
{
    std::error_code error;
    // Symbolic links are resolved first because the kernel's links hold resolved paths. The weak
    // form also accepts a folder whose last parts do not exist.
    auto const canonical = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
    // The slash in the prefix keeps sibling folders apart: for "/opt/game", "/opt/game/bin/run"
    // matches and "/opt/game2/run" does not. The folder itself is compared separately, since a
    // working folder may be exactly it.
    auto const inside = [prefix = canonical.string() + "/", whole = canonical.string()](std::string const& path) {
        return path == whole || path.starts_with(prefix);
    };
    DIR* proc = ::opendir("/proc");
    if (!proc)
        return false;
    bool found = false;
    while (!found) {
        dirent const* entry = ::readdir(proc);
        if (!entry)
            break;
        std::string_view const name(entry->d_name);
        if (name.empty() || name.find_first_not_of("0123456789") != std::string_view::npos)
            continue;
        std::string const base = "/proc/" + std::string(name);
        // The working folder counts too, which catches a program whose executable lies elsewhere,
        // such as one run by Wine's loader from inside the folder.
        for (char const* link : { "/exe", "/cwd" }) {
            auto const path = detail::read_exe_link(base + link);
            if (path && inside(*path))
                found = true;
        }
    }
    ::closedir(proc);
    return found;
}

std::uint32_t current_process_id()
{
    return static_cast<std::uint32_t>(::getpid());
}

} // namespace platform
