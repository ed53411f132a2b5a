#pragma once

#include "net/server_latency.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

// The ping thread: while the game client runs, it measures the latency to the server of the
// newest play session every few seconds for the in-game panel.
namespace net {

inline constexpr std::chrono::seconds PING_INTERVAL { 5 };

// What the ping thread reads, measures and waits with. The start-up fills it with the real
// steps; tests give fakes.
struct PingPollerSteps {
    std::function<bool()> client_running;
    // The server address of the newest play session that names one, after bringing the play
    // history up to date; nothing when none does.
    std::function<std::optional<std::string>()> newest_server;
    std::function<std::optional<Latency>(std::string const&)> measure;
    std::function<void(std::chrono::milliseconds)> sleep;
};

// Where the figures go: the latency plus 1 in milliseconds (0 while none is known) and whether
// it was measured to the server itself. The panel reads them without locks, each on its own.
struct PingFigures {
    std::atomic<std::uint32_t>& latest_ping;
    std::atomic<bool>& latest_ping_direct;
};

// One pass: when the client runs, measures the newest server and stores the result, or 0 and
// false when there is no server or no reply; when it does not run, leaves the figures as they
// are. Blocks for the measurement.
void ping_pass(PingPollerSteps const&, PingFigures);

// Passes forever, the first at once, each followed by a sleep of `PING_INTERVAL`. The body of
// the ping thread; never returns.
[[noreturn]] void ping_poller(PingPollerSteps, PingFigures);

} // namespace net
