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
// While no client runs the thread rests until `wake_ping` calls it (the session watcher does when
// it finds the client), looking itself only this often: for a copy whose watcher is another's.
inline constexpr std::chrono::seconds PING_REST_LOOK { 10 };

// What the ping thread reads, measures and waits with. The start-up fills it with the real
// steps; tests give fakes.
struct PingPollerSteps {
    std::function<bool()> client_running;
    // The server address of the newest play session that names one, after bringing the play
    // history up to date; nothing when none does.
    std::function<std::optional<std::string>()> newest_server;
    std::function<std::optional<Latency>(std::string const&)> measure;
    std::function<void(std::chrono::milliseconds)> sleep;
    // Waits at most that long, or until woken.
    std::function<void(std::chrono::milliseconds)> rest;
};

// Where the figures go: the latency plus 1 in milliseconds (0 while none is known) and whether
// it was measured to the server itself. The panel reads them without locks, each on its own.
struct PingFigures {
    std::atomic<std::uint32_t>& latest_ping;
    std::atomic<bool>& latest_ping_direct;
};

// One pass: when the client runs, measures the newest server and stores the result, or 0 and
// false when there is no server or no reply; when it does not run, leaves the figures as they
// are. Blocks for the measurement. Whether the client ran.
bool ping_pass(PingPollerSteps const&, PingFigures);

// Passes forever, the first at once: after one that found the client, a sleep of
// `PING_INTERVAL`; after one that did not, a rest until woken, at most `PING_REST_LOOK`. The body
// of the ping thread; never returns.
[[noreturn]] void ping_poller(PingPollerSteps, PingFigures);

// Calls the resting ping thread to look for the client now. Any thread.
void wake_ping();
// The ping thread's rest of the program: until `wake_ping`, at most `longest`.
void rest_ping(std::chrono::milliseconds longest);

} // namespace net
