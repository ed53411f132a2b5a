#include "platform/process_list.h"

#include "platform/linux/files/exe_link.h"
#include "platform/linux/processes/process_table.h"

#include <algorithm>
#include <dirent.h>
#include <limits>
#include <signal.h>
#include <optional>
#include <string_view>
#include <unistd.h>

namespace platform {

namespace {

class LinuxProcessList final : public ProcessList {
public:
    std::vector<ProcessInfo> running() const override { return m_table.running(); }

    // One process's folder instead of the whole list: the overlay asks this five times a second.
    std::optional<ProcessInfo> find(std::uint32_t pid) const override
    {
        if (pid == 0)
            return std::nullopt;
        return detail::read_process("/proc", pid);
    }

private:
    // Shared by every caller, so that the watcher's, the status's and the overlay's looks each
    // read only what changed since whichever looked last.
    mutable detail::ProcessTable m_table { "/proc", current_user_id() };
};

} // namespace

ProcessList const& system_process_list()
{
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
    return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

bool process_runs_from(std::filesystem::path const& folder)
{
    std::error_code error;
    auto const canonical = std::filesystem::weakly_canonical(folder, error);
    if (error)
        return false;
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
