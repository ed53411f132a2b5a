#include "platform/app_closer.h"

#include "platform/ascii.h"
#include "platform/system_programs.h"

#include <csignal>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

// The game client is what the session is for; closing it by a name on the user's list would end
// the game the list was meant to make room for.
constexpr std::string_view CLIENT_NAME = "RobloxPlayerBeta.exe";

class SignalCloser final : public AppCloser {
public:
    SignalCloser(ProcessList const& processes, std::uint32_t user)
        : m_processes(processes)
        , m_user(user)
    { }

    void close_named(std::string_view name) const override
    {
        // A list from another computer (a cloud copy) or an edited settings file may name anything.
        if (name.empty() || equal_ignoring_ascii_case(name, CLIENT_NAME) || is_system_program(name))
            return;
        auto const self = static_cast<std::uint32_t>(::getpid());
        for (auto const& process : m_processes.running()) {
            if (process.uid != m_user || process.pid == self || process.pid == 0
                || !equal_ignoring_ascii_case(process.name, name))
                continue;
            // The polite request to end; a process that has gone meanwhile is no failure.
            (void)::kill(static_cast<pid_t>(process.pid), SIGTERM);
        }
    }

private:
    ProcessList const& m_processes;
    std::uint32_t m_user;
};

} // namespace

AppCloser const& system_app_closer()
{
    static SignalCloser const closer(system_process_list(), current_user_id());
    return closer;
}

std::unique_ptr<AppCloser> app_closer_for(ProcessList const& processes, std::uint32_t user)
{
    return std::make_unique<SignalCloser>(processes, user);
}

} // namespace platform
