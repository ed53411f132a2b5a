#include "net/ping_poller.h"

#include "core/wake.h"

#include <algorithm>
#include <limits>

namespace net {

namespace {

core::Wake ping_wake;

} // namespace

bool ping_pass(PingPollerSteps const& steps, PingFigures figures)
{
    if (!steps.client_running())
        return false;
    std::optional<Latency> latency;
    if (auto server = steps.newest_server())
        latency = steps.measure(*server);
    // 0 stands for no reading, so the largest time is kept one below the top of the range.
    std::uint32_t const stored = latency ? std::min(latency->ms, std::numeric_limits<std::uint32_t>::max() - 1) + 1 : 0;
    figures.latest_ping.store(stored);
    figures.latest_ping_direct.store(latency && latency->direct);
    return true;
}

void ping_poller(PingPollerSteps steps, PingFigures figures)
{
    while (true) {
        if (ping_pass(steps, figures))
            steps.sleep(PING_INTERVAL);
        else
            steps.rest(PING_REST_LOOK);
    }
}

void wake_ping()
{
    ping_wake.wake();
}

void rest_ping(std::chrono::milliseconds longest)
{
    ping_wake.rest(longest);
}

} // namespace net
