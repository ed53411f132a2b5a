/*
 * Lists the processes under a /proc-like root and remembers them between looks, so that an
 * unchanged process costs little to list again. Each look walks the root's numeric folders: an
 * entry that passes the identity checks is carried over, and any other is read in full. The
 * entries met become the table for the next look, so ended processes drop out by themselves. One
 * mutex guards the table and the count of full reads. The single-process lookup bypasses the table
 * and reads the folder directly.
 */
#include "platform/linux/processes/process_table.h"

#include "platform/linux/files/exe_link.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <dirent.h>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>

namespace platform::detail {

namespace {

// Reads until the end of the file, since a read may return less than was asked for. An empty file
// gives an empty string, while a failed open or read gives nothing.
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

// Accepts both slashes, since under Wine the path is a Windows one: "C:\Games\client.exe" gives
// "client.exe". With no slash the whole text is the name.
std::string_view last_component(std::string_view path)
{
    if (auto slash = path.find_last_of("/\\"); slash != std::string_view::npos)
        return path.substr(slash + 1);
    return path;
}

// Z is a process that has ended but is not yet reaped, X one that is dead.
bool is_zombie_state(char state)
{
    return state == 'Z' || state == 'X';
}

std::optional<std::string> exe_name(std::string const& folder)
{
    auto path = read_exe_link(folder + "/exe");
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
    // The first NUL ends argv[0]; an empty command line gives an empty name, which read_name
    // rejects.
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
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (line.starts_with("State:")) {
            auto state = line.substr(6);
            // The clamp covers a blank value, where the search gives npos and removing that much
            // would be undefined.
            state.remove_prefix(std::min(state.find_first_not_of(" \t"), state.size()));
            status.zombie = !state.empty() && is_zombie_state(state.front());
        } else if (line.starts_with("Uid:")) {
            auto value = line.substr(4);
            value.remove_prefix(std::min(value.find_first_not_of(" \t"), value.size()));
            auto [end_ptr, error] = std::from_chars(value.data(), value.data() + value.size(), status.uid);
            // Without a readable user id the whole status is refused, so a default of 0 is not
            // passed off as root.
            seen_uid = error == std::errc();
        }
    }
    if (!seen_uid)
        return std::nullopt;
    return status;
}

// The first line of "stat": what tells one process from another under the same id (its start
// time) and what an exec or a rename changes (its command name).
struct StatLine {
    char state = 0;
    std::string command;
    // Counted from boot in clock ticks; it is compared for equality and not turned into a time.
    std::uint64_t start = 0;
    bool kernel_thread = false;
};

// The kernel's flag of its own threads (PF_KTHREAD), in the flags field of "stat".
constexpr std::uint64_t KERNEL_THREAD_FLAG = 0x00200000;

std::optional<StatLine> read_stat(std::string const& folder)
{
    auto text = read_small_file(folder + "/stat");
    if (!text)
        return std::nullopt;
    // The command name may hold spaces and parentheses; it ends at the last ')'.
    auto const open = text->find('(');
    // With "42 (a) b) S 1", the search from the back gives the command "a) b"; stopping at the
    // first ')' would shift all the later fields.
    auto const close = text->rfind(')');
    if (open == std::string::npos || close == std::string::npos || close < open)
        return std::nullopt;
    StatLine line;
    line.command = text->substr(open + 1, close - open - 1);
    std::string_view rest = std::string_view(*text).substr(close + 1);
    // Fields after the name, from the state (field 3) over the flags (field 9) to the start time
    // (field 22).
    constexpr int FLAGS_FIELD = 6;
    // The loop counts from the state as 0, so a documented field number is lowered by 3: 9 becomes
    // 6 and 22 becomes 19.
    constexpr int START_FIELD = 19;
    for (int field = 0; field <= START_FIELD; ++field) {
        rest.remove_prefix(std::min(rest.find_first_not_of(' '), rest.size()));
        auto const end = std::min(rest.find(' '), rest.size());
        auto const value = rest.substr(0, end);
        // The line ended before the start time was reached; without that time the process cannot
        // be told from a later one under the same id.
        if (value.empty())
            return std::nullopt;
        std::uint64_t flags = 0;
        if (field == 0)
            line.state = value.front();
        else if (field == FLAGS_FIELD && std::from_chars(value.data(), value.data() + value.size(), flags).ec == std::errc())
            line.kernel_thread = (flags & KERNEL_THREAD_FLAG) != 0;
        else if (field == START_FIELD && std::from_chars(value.data(), value.data() + value.size(), line.start).ec != std::errc())
            return std::nullopt;
        rest.remove_prefix(end);
    }
    return line;
}

struct Named {
    std::string name;
    // Set only when a Wine loader made argv[0] the source, not when the link was merely
    // unreadable. still_known() reads such names again at each look.
    bool argv_named = false;
};

std::optional<Named> read_name(std::string const& folder)
{
    auto process_name = exe_name(folder);
    // Must be worked out before the fallback below overwrites the name it tests.
    bool const loader = process_name && is_wine_loader(*process_name);
    if (!process_name || process_name->empty() || loader)
        process_name = argv0_name(folder);
    if (!process_name || process_name->empty())
        return std::nullopt;
    return Named { std::move(*process_name), loader };
}

std::string folder_of(std::filesystem::path const& root, std::uint32_t pid)
{
    return (root / std::to_string(pid)).string();
}

} // namespace

// Reads the process afresh and leaves the table alone, so it takes no lock. Zombies and processes
// without a name give nothing, in line with what running() lists.
std::optional<ProcessInfo> read_process(std::filesystem::path const& proc_root, std::uint32_t pid)
{
    std::string const folder = folder_of(proc_root, pid);
    auto status = read_status(folder);
    if (!status || status->zombie)
        return std::nullopt;
    auto named = read_name(folder);
    if (!named)
        return std::nullopt;
    return ProcessInfo { pid, std::move(named->name), status->uid };
}

ProcessTable::ProcessTable(std::filesystem::path proc_root, std::uint32_t own_user)
    : m_root(std::move(proc_root))
    , m_user(own_user)
{ }

// Reads one process in full for the table. "folder" is the inode number of its directory, kept so
// that a later look can notice a new folder under the same id. Nothing is returned if "stat" or
// "status" cannot be read, usually because the process has just ended.
std::optional<ProcessTable::Known> ProcessTable::learn(std::uint32_t pid, std::uint64_t folder) const
{
    std::string const path = folder_of(m_root, pid);
    // "stat" before the name: an exec in between leaves a command name that the next look finds
    // changed, so the name is read again then.
    auto const stat = read_stat(path);
    auto const status = stat ? read_status(path) : std::nullopt;
    if (!status)
        return std::nullopt;
    Known known { folder, stat->start, stat->command, ProcessInfo { pid, {}, status->uid } };
    // The two files are read one after the other, so the process may die in between; either one
    // saying so is enough.
    known.zombie = status->zombie || is_zombie_state(stat->state);
    known.kernel_thread = stat->kernel_thread;
    if (!known.zombie && !known.kernel_thread) {
        // A process without a name (a kernel thread) is known all the same, so it is not read
        // in full at every look; it is never listed.
        if (auto named = read_name(path)) {
            known.info.name = std::move(named->name);
            known.argv_named = named->argv_named;
        }
    }
    return known;
}

// Says whether a remembered entry may be kept, and may update it on the way. False makes running()
// read the process in full.
bool ProcessTable::still_known(std::uint32_t pid, Known& known) const
{
    // These are kept on the folder number alone, which running() has already matched, and no file
    // is opened. A zombie does not come back to life and a kernel thread is not listed, so fresh
    // details would change nothing for them.
    if (known.zombie || known.kernel_thread || known.info.uid != m_user)
        return true;
    std::string const path = folder_of(m_root, pid);
    auto const stat = read_stat(path);
    // Another start time means that the id now belongs to a different process; another command
    // name means an exec or a rename, after which the stored name may be wrong.
    if (!stat || stat->start != known.start || stat->command != known.command)
        return false;
    // Still the same process, but ended. The entry is kept with the mark, so it leaves the list
    // and later looks need not open its files.
    if (is_zombie_state(stat->state)) {
        known.zombie = true;
        return true;
    }
    // The text of argv[0] can change while start time and command name stay the same, so matching
    // those two does not vouch for this name.
    if (known.argv_named) {
        auto named = read_name(path);
        if (!named)
            return false;
        known.info.name = std::move(named->name);
        known.argv_named = named->argv_named;
    }
    return true;
}

std::vector<ProcessInfo> ProcessTable::running()
{
    // Held for the whole scan, because entries are updated and moved out of the table along the
    // way. A second caller waits and then profits from the first one's look.
    std::lock_guard lock(m_mutex);
    std::vector<ProcessInfo> processes;
    m_full_reads = 0;
    DIR* proc = ::opendir(m_root.c_str());
    if (!proc) {
        // With the root unreadable nothing can be confirmed, so the next successful look starts
        // from scratch.
        m_known.clear();
        return processes;
    }
    std::unordered_map<std::uint32_t, Known> seen;
    // The spare 16 leave room for processes started since the last look before the map has to
    // grow.
    seen.reserve(m_known.size() + 16);
    while (dirent const* entry = ::readdir(proc)) {
        std::string_view const name(entry->d_name);
        std::uint32_t pid = 0;
        auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), pid);
        // Skips names that are not numbers throughout, such as "self" or "12ab".
        if (error != std::errc() || end != name.data() + name.size())
            continue;
        std::uint64_t const folder = entry->d_ino;
        std::optional<Known> known;
        // The cheap tests come first: still_known() opens files and runs only for a known id whose
        // folder number is unchanged. The entry can be moved out because the old table is replaced
        // after the scan.
        if (auto earlier = m_known.find(pid); earlier != m_known.end() && earlier->second.folder == folder
            && still_known(pid, earlier->second))
            known = std::move(earlier->second);
        else {
            known = learn(pid, folder);
            // Counts attempts, so a process that vanishes while being read is included. A first
            // look at 200 processes gives 200; a second with one newcomer and no other change
            // gives 1.
            ++m_full_reads;
        }
        if (!known)
            continue;
        // Zombies and nameless processes are left out of the result but still stored below, which
        // spares them a full read next time. The copy for the result must come before the move.
        if (!known->zombie && !known->info.name.empty())
            processes.push_back(known->info);
        seen.emplace(pid, std::move(*known));
    }
    ::closedir(proc);
    // Replacing the table, not adding to it, is what forgets ids that were not met in this scan.
    m_known = std::move(seen);
    std::sort(processes.begin(), processes.end(), [](auto const& a, auto const& b) { return a.pid < b.pid; });
    return processes;
}

// Refers to the latest running() call by any caller, and waits for a scan in progress because it
// takes the same lock.
std::size_t ProcessTable::last_full_reads() const
{
    std::lock_guard lock(m_mutex);
    return m_full_reads;
}

} // namespace platform::detail
