#pragma once

#include "platform/process_list.h"

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace platform::detail {

// One process read afresh from its folder below `proc_root`: its user and state from "status",
// its name from the executable link, or from argv[0] for Wine's loader and for processes whose
// link cannot be read. None for a zombie or a process that ended while it was read.
[[nodiscard]] std::optional<ProcessInfo> read_process(std::filesystem::path const& proc_root, std::uint32_t pid);

// The process list, kept between looks so that a look reads only what may have changed. Each
// look lists `proc_root` (which gives every process's id and the inode of its folder) and reads
// - every process it has not seen before, in full;
// - each of `own_user`'s processes' "stat" (state, command name and start time), because one of
//   them may exec the game client, turn into a zombie, or (under Wine) rename itself; a changed
//   start time or command name makes it read in full again;
// - nothing of another user's process or of a kernel thread (which never runs a program) whose
//   folder inode is unchanged: a new process under the same id gets a folder of its own, so a
//   reused id is read in full.
// Another user's process keeps the name it had when first seen; only the user's own processes
// ever count as the game client. Any thread: looks are serialised.
class ProcessTable {
public:
    ProcessTable(std::filesystem::path proc_root, std::uint32_t own_user);

    [[nodiscard]] std::vector<ProcessInfo> running();

    // Processes read in full by the last look, for tests of what a look reads.
    [[nodiscard]] std::size_t last_full_reads() const;

private:
    struct Known {
        std::uint64_t folder = 0;
        std::uint64_t start = 0;
        std::string command;
        ProcessInfo info;
        bool zombie = false;
        bool kernel_thread = false;
        // Named from argv[0] of Wine's loader, which Wine rewrites after the start.
        bool argv_named = false;
    };
    [[nodiscard]] std::optional<Known> learn(std::uint32_t pid, std::uint64_t folder) const;
    [[nodiscard]] bool still_known(std::uint32_t pid, Known&) const;

    std::filesystem::path m_root;
    std::uint32_t m_user;
    mutable std::mutex m_mutex;
    std::unordered_map<std::uint32_t, Known> m_known;
    std::size_t m_full_reads = 0;
};

} // namespace platform::detail
