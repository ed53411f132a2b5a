/*
 * Gives tests real process ids, either of a process already gone or of one that stays until it is
 * ended.
 */
#include "support/child_process.h"

#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <cstdlib>
#include <sys/wait.h>
#include <unistd.h>

namespace test {

std::uint32_t gone_process_id()
{
    pid_t const child = ::fork();
    if (child == 0)
        ::_exit(0);
    // Until it is reaped, the child is a zombie and its id is still taken.
    int status = 0;
    ::waitpid(child, &status, 0);
    return static_cast<std::uint32_t>(child);
}

WaitingChild::WaitingChild(std::filesystem::path const& working_folder, std::filesystem::path const& held)
{
    int ready[2];
    if (::pipe(ready) != 0)
        std::abort();
    m_pid = ::fork();
    if (m_pid == 0) {
        ::close(ready[0]);
        if (!working_folder.empty() && ::chdir(working_folder.c_str()) != 0)
            ::_exit(1);
        if (!held.empty()) {
            // Never closed here: the lock lasts as long as the child keeps this descriptor open.
            int const fd = ::open(held.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
            if (fd < 0 || ::flock(fd, LOCK_EX) != 0)
                ::_exit(1);
        }
        // Says it is in place only once it is.
        (void)::write(ready[1], "r", 1);
        while (true)
            ::pause();
    }
    ::close(ready[1]);
    // Blocks until the child reports, or until its exit closes the pipe.
    char byte = 0;
    (void)::read(ready[0], &byte, 1);
    ::close(ready[0]);
}

WaitingChild::~WaitingChild()
{
    end();
}

void WaitingChild::end()
{
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGKILL);
    int status = 0;
    ::waitpid(m_pid, &status, 0);
    // Makes a later call, such as the destructor's, return early.
    m_pid = -1;
}

} // namespace test
