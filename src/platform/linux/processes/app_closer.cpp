#include "platform/app_closer.h"

#include <csignal>
#include <limits>
#include <sys/types.h>
#include <unistd.h>

namespace platform {

namespace {

class SignalCloser final : public AppCloser {
public:
    bool ask_to_close(std::uint32_t pid) const override
    {
        // To kill(), 0 names this program's own process group and a negative id a whole group.
        if (pid == 0 || pid > static_cast<std::uint32_t>(std::numeric_limits<pid_t>::max())
            || pid == static_cast<std::uint32_t>(::getpid()))
            return false;
        // The polite request to end.
        return ::kill(static_cast<pid_t>(pid), SIGTERM) == 0;
    }
};

} // namespace

AppCloser const& system_app_closer()
{
    static SignalCloser const closer;
    return closer;
}

} // namespace platform
