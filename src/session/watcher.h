#pragma once

#include "core/clock.h"
#include "core/records.h"
#include "session/session_steps.h"

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>

// The session watcher: applies the session options once for each run of the game client and puts
// them back when the client has gone. One watcher per user at a time, coordinated through a lock
// shared by every copy of the program.
namespace session {

inline constexpr std::chrono::seconds POLL_INTERVAL { 2 };
inline constexpr std::chrono::milliseconds MUTEX_RETRY { 250 };
// How long a watcher that must run (one started for a session) waits for another copy's watcher
// to end.
inline constexpr std::chrono::seconds MUTEX_WAIT_LIMIT { 10 };
// How long such a watcher waits for a game session to begin.
inline constexpr std::chrono::seconds SESSION_WAIT_LIMIT { 90 };

// Ownership of the watchers' lock while it lives; empty when another watcher holds the lock.
using MutexHold = std::shared_ptr<void>;

struct WatcherDeps {
    SessionPlatform system;
    std::function<bool()> client_running;
    // One attempt at the watchers' lock.
    std::function<MutexHold()> take_mutex;
    std::function<core::Perf()> load_perf;
    core::Clock& clock;
};

// The program's own: the real computer, the game client by its process name, the lock
// "VaskSessionWatcher", "perf.json" and the system clock.
[[nodiscard]] WatcherDeps system_watcher_deps();

// The watcher's steps, for `watch_session` and for tests that drive them one by one.
class SessionWatcher {
public:
    SessionWatcher(WatcherDeps const&, bool wait);

    // Takes the lock. Without `wait` one attempt; with `wait` further attempts every MUTEX_RETRY
    // until MUTEX_WAIT_LIMIT has passed since the watcher began. False when it was not had.
    [[nodiscard]] bool take_mutex();
    // A record from an earlier copy: taken over as this watcher's session while the client runs,
    // else put back at once.
    void take_over_leftover();
    // One look at the client: starts a session when it has appeared, puts the session back when
    // it has gone. False when a waiting watcher is done.
    [[nodiscard]] bool poll();

    [[nodiscard]] std::optional<Live> const& active() const { return m_active; }

private:
    void end_session();

    WatcherDeps const& m_deps;
    bool m_wait;
    std::chrono::steady_clock::time_point m_began;
    std::chrono::steady_clock::time_point m_mutex_taken;
    MutexHold m_mutex;
    std::optional<Live> m_active;
    std::unique_lock<std::timed_mutex> m_colour_hold;
};

// Runs the watcher. Without `wait` it watches for the rest of the process's life through any
// number of sessions, or returns at once when another copy's watcher holds the lock. With `wait`
// it returns after one session has been put back, when no session began within
// SESSION_WAIT_LIMIT of taking the lock, or when the lock was not had within MUTEX_WAIT_LIMIT.
// Blocks its thread.
void watch_session(bool wait, WatcherDeps const&);

// The body of the program's background watcher thread.
void watch_session_in_background(WatcherDeps const&);

} // namespace session
