#pragma once

#include <cstdint>
#include <filesystem>
#include <sys/types.h>

namespace test {

// The id of a process that has ended and been reaped: no process runs under it now.
[[nodiscard]] std::uint32_t gone_process_id();

// A child process that waits, doing nothing, until the object goes (then it is killed and
// reaped). With a folder, it waits in that folder as its working folder; with `held`, it holds
// that file or folder as a live writer of the program holds its temporaries (an advisory lock).
class WaitingChild {
public:
    explicit WaitingChild(std::filesystem::path const& working_folder = {}, std::filesystem::path const& held = {});
    WaitingChild(WaitingChild const&) = delete;
    WaitingChild& operator=(WaitingChild const&) = delete;
    ~WaitingChild();

    [[nodiscard]] std::uint32_t id() const { return static_cast<std::uint32_t>(m_pid); }
    // Kills and reaps it now.
    void end();

private:
    pid_t m_pid = -1;
};

} // namespace test
