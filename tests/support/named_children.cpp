/*
 * Starts children from renamed copies of a program and keeps the ids of those not yet reaped.
 * `start` adds an id, `ending` drops it once the child's end is collected, and the destructor
 * kills and reaps the rest; `listed_as` polls the process list for a name.
 */
#include "support/named_children.h"

#include "platform/process_list.h"

#include <csignal>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>

extern char** environ;

namespace test {

using namespace std::chrono_literals;

NamedChildren::NamedChildren(std::filesystem::path folder)
    : m_folder(std::move(folder))
{ }

NamedChildren::~NamedChildren()
{
    for (pid_t pid : m_pids) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
}

pid_t NamedChildren::start(
    std::string const& name, std::filesystem::path const& program, std::vector<std::string> arguments)
{
    auto const copy = m_folder / name;
    // A copy already there is used as it is, even if `program` names another one this time.
    if (!std::filesystem::exists(copy))
        std::filesystem::copy_file(program, copy);
    std::string path = copy.string();
    std::vector<char*> argv { path.data() };
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv.data(), environ) != 0)
        return -1;
    m_pids.push_back(pid);
    return pid;
}

std::optional<int> NamedChildren::ending(pid_t pid, std::chrono::milliseconds patience)
{
    auto const deadline = std::chrono::steady_clock::now() + patience;
    while (true) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid) {
            // Once reaped, the id may be given to another process, which the destructor would then
            // kill.
            std::erase(m_pids, pid);
            return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
        }
        // The deadline is tested after the wait, so even a patience of 0 looks once.
        if (std::chrono::steady_clock::now() > deadline)
            return std::nullopt;
        std::this_thread::sleep_for(10ms);
    }
}

bool listed_as(pid_t pid, std::string const& name)
{
    for (int tries = 0; tries < 100; ++tries) {
        auto const process = platform::system_process_list().find(static_cast<std::uint32_t>(pid));
        if (process && process->name == name)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

} // namespace test
