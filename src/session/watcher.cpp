#include "session/watcher.h"

#include "client/processes.h"
#include "platform/named_lock.h"

namespace session {

namespace {

constexpr char const* WATCHER_LOCK = "Local\\VaskSessionWatcher";

MutexHold take_watcher_lock()
{
    auto lock = platform::NamedLock::try_acquire(WATCHER_LOCK);
    if (!lock)
        return nullptr;
    return std::make_shared<platform::NamedLock>(std::move(*lock));
}

} // namespace

WatcherDeps system_watcher_deps()
{
    return WatcherDeps {
        .system = system_session_platform(),
        .client_running = [] { return client::roblox_running(); },
        .take_mutex = take_watcher_lock,
        .load_perf = [] { return core::load_perf(); },
        .clock = core::system_clock(),
    };
}

SessionWatcher::SessionWatcher(WatcherDeps const& deps, bool wait)
    : m_deps(deps)
    , m_wait(wait)
    , m_began(deps.clock.steady_now())
{ }

bool SessionWatcher::take_mutex()
{
    while (true) {
        m_mutex = m_deps.take_mutex();
        if (m_mutex) {
            m_mutex_taken = m_deps.clock.steady_now();
            return true;
        }
        // Another copy watches already; a background watcher leaves the sessions to it for good,
        // while one started for a session waits for a closing copy to let go.
        if (!m_wait || m_deps.clock.steady_now() - m_began > MUTEX_WAIT_LIMIT)
            return false;
        m_deps.clock.sleep_for(MUTEX_RETRY);
    }
}

void SessionWatcher::take_over_leftover()
{
    // The options are not applied again for a client already running under a recorded session.
    if (live_session_recorded() && m_deps.client_running()) {
        m_active = read_live_session();
        if (m_active->colourPrev)
            m_colour_hold = perf::hold_display_colour();
    }
    if (!m_active && !m_deps.client_running() && live_session_recorded()) {
        auto const leftover = read_live_session();
        std::unique_lock<std::timed_mutex> hold;
        if (leftover.colourPrev)
            hold = perf::hold_display_colour();
        restore_live_session(m_deps.system, leftover);
    }
}

bool SessionWatcher::poll()
{
    if (m_deps.client_running()) {
        // Perf is read anew for every session: changes made during one act at the next.
        if (!m_active)
            m_active = start_session(m_deps.system, m_deps.load_perf(), m_colour_hold, m_deps.clock);
        return true;
    }
    if (m_active) {
        end_session();
        return !m_wait;
    }
    return !(m_wait && m_deps.clock.steady_now() - m_mutex_taken > SESSION_WAIT_LIMIT);
}

void SessionWatcher::end_session()
{
    restore_live_session(m_deps.system, *m_active);
    m_active.reset();
    m_colour_hold = {};
}

void watch_session(bool wait, WatcherDeps const& deps)
{
    SessionWatcher watcher(deps, wait);
    if (!watcher.take_mutex())
        return;
    watcher.take_over_leftover();
    while (watcher.poll())
        deps.clock.sleep_for(POLL_INTERVAL);
}

void watch_session_in_background(WatcherDeps const& deps)
{
    watch_session(false, deps);
}

} // namespace session
