#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct ProcessInfo {
    std::uint32_t pid = 0;
    // The executable's file name alone, without a folder, in full (never cut short).
    std::string name;
    std::uint32_t uid = 0;
};

// The running processes of the system. Safe to call from any thread; never fails: a list that
// cannot be taken is empty, and a process that ends while it is read is left out.
class ProcessList {
public:
    virtual ~ProcessList() = default;
    [[nodiscard]] virtual std::vector<ProcessInfo> running() const = 0;
    // The one process of that id, as `running` would list it; none when there is no such process.
    [[nodiscard]] virtual std::optional<ProcessInfo> find(std::uint32_t pid) const
    {
        for (auto& process : running()) {
            if (process.pid == pid)
                return std::move(process);
        }
        return std::nullopt;
    }
};

ProcessList const& system_process_list();

// The user this program runs as, as `ProcessInfo::uid` names users.
[[nodiscard]] std::uint32_t current_user_id();

// Whether a process of this id runs now that this program may signal (one of the same user). The
// files a process of ours names after itself may be in use while it runs.
[[nodiscard]] bool process_alive(std::uint32_t pid);

// Whether a running process has its program or its working folder inside `folder`.
[[nodiscard]] bool process_runs_from(std::filesystem::path const& folder);

// This program's own process, as `ProcessInfo::pid` names processes.
[[nodiscard]] std::uint32_t current_process_id();

} // namespace platform
