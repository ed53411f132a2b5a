#include "session/session_steps.h"

#include "perf/display_colour.h"
#include "platform/desktop_entries.h"
#include "platform/process_list.h"
#include "platform/window_owners.h"

#include <algorithm>

namespace session {

namespace {

constexpr std::size_t MAX_NAME_BYTES = 79;

// Writes the record whenever what it holds changes, so that it names every change before that
// change is made: a process killed in between leaves a record whose restore puts back what may
// have changed, and putting back what never changed is harmless.
class Recorder {
public:
    void record(Live const& live)
    {
        if (m_written == live)
            return;
        // Without the record the session is still put back at its end by this watcher; only a
        // later copy of the program would not know of it.
        (void)write_live_session(live);
        m_written = live;
    }

private:
    std::optional<Live> m_written;
};

// Best performance put in force, when it was not already; the mode from before goes into the
// record first.
void boost_power(platform::PowerOverlay const& power, Live& live, Recorder& recorder)
{
    auto const before = power.effective();
    // Already in force: nothing to change, so nothing to set back at the end either.
    if (!before || *before == platform::BEST_PERFORMANCE_SCHEME)
        return;
    live.powerPrev = before;
    recorder.record(live);
    if (!power.set_active(platform::BEST_PERFORMANCE_SCHEME))
        live.powerPrev.reset();
}

// Only the wanted size at the refresh rate in use, in full colour: a game should not change how
// often the screen refreshes or how many colours it shows. The output's mode from before goes
// into the record before the switch; nothing is recorded when nothing is to change.
void switch_display(
    platform::DisplayModes const& displays, core::Resolution const& wanted, Live& live, Recorder& recorder)
{
    auto const session = displays.open();
    auto const current = session ? session->current() : std::nullopt;
    auto const before = session ? session->current_exact() : std::nullopt;
    if (!current || !before || (current->width == wanted.width && current->height == wanted.height))
        return;
    for (auto const& mode : session->offered()) {
        if (mode.width != wanted.width || mode.height != wanted.height || mode.refresh != current->refresh
            || mode.bits_per_pixel != 32)
            continue;
        live.resolution = true;
        live.displayPrev = { *before };
        recorder.record(live);
        if (!session->switch_to(mode)) {
            live.resolution = false;
            live.displayPrev.clear();
        }
        return;
    }
}

// Each process once, also when the list names it twice (in two spellings, say); those a request
// reached, in the order asked.
std::vector<ClosedApp> ask_apps_to_close(SessionPlatform const& system, std::vector<std::string> const& names)
{
    std::vector<ClosedApp> asked;
    if (names.empty())
        return asked;
    auto const running = system.running_apps();
    for (auto const& name : names) {
        if (!closable_name(name))
            continue;
        for (auto const& process : perf::processes_to_close(running, name)) {
            if (std::ranges::find(asked, process.pid, &ClosedApp::pid) != asked.end())
                continue;
            if (system.apps.ask_to_close(process.pid))
                asked.push_back({ process.name, process.pid });
        }
    }
    return asked;
}

// Those asked that have ended within CLOSE_WAIT of the requests: an application that asks its
// own question (about unsaved work, say) or will not close goes on running, and is not one that
// the session closed.
std::vector<ClosedApp> closed_of(platform::AppCloser const& apps, std::vector<ClosedApp> const& asked,
    core::Clock& clock, std::chrono::steady_clock::time_point asked_at)
{
    std::vector<bool> ended(asked.size(), false);
    while (true) {
        for (std::size_t i = 0; i < asked.size(); ++i)
            ended[i] = ended[i] || apps.has_ended(asked[i].pid);
        if (std::ranges::all_of(ended, [](bool done) { return done; }) || clock.steady_now() - asked_at >= CLOSE_WAIT)
            break;
        clock.sleep_for(CLOSE_LOOK_INTERVAL);
    }
    std::vector<ClosedApp> closed;
    for (std::size_t i = 0; i < asked.size(); ++i)
        if (ended[i])
            closed.push_back(asked[i]);
    return closed;
}

} // namespace

bool closable_name(std::string_view name)
{
    if (name.size() > MAX_NAME_BYTES)
        return false;
    return std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == ' ' || c == '.'
            || c == '_' || c == '-' || c == '+' || c == '(' || c == ')';
    });
}

Live start_session(SessionPlatform const& system, core::Perf const& perf,
    std::unique_lock<std::timed_mutex>& colour_hold, core::Clock& clock)
{
    Live live;
    Recorder recorder;
    if (perf.powerBoost)
        boost_power(system.power, live, recorder);
    auto const asked_at = clock.steady_now();
    auto const asked = ask_apps_to_close(system, perf.closeApps);
    if (perf.resolution)
        switch_display(system.displays, *perf.resolution, live, recorder);
    if (!perf.colour.empty()) {
        colour_hold = perf::hold_display_colour();
        live.colourPrev = perf::apply_colour_preset(system.colour, perf.colour, [&](perf::ColourState const& before) {
            live.colourPrev = before;
            recorder.record(live);
        });
        if (!live.colourPrev)
            colour_hold = {};
    }
    // Waited for last, so that the display and the colours are not held up by an application's
    // question; nothing puts a closed application back, so the record need not name it earlier.
    live.closedApps = closed_of(system.apps, asked, clock, asked_at);
    // The record as the session stands, also when nothing changed.
    recorder.record(live);
    return live;
}

void restore_live_session(SessionPlatform const& system, Live const& live)
{
    if (live.powerPrev)
        (void)system.power.set_active(*live.powerPrev);
    if (live.resolution) {
        // A record of an earlier version names no mode: the preferred one is the best guess.
        if (live.displayPrev.empty())
            system.displays.restore_stored();
        else
            system.displays.restore(live.displayPrev);
    }
    if (live.colourPrev)
        perf::restore_colour(system.colour, *live.colourPrev);
    remove_live_session();
}

void recover_leftover_session(SessionPlatform const& system, std::function<bool()> const& client_running)
{
    if (!client_running() && live_session_recorded())
        restore_live_session(system, read_live_session());
}

SessionPlatform system_session_platform()
{
    return SessionPlatform {
        .power = platform::system_power_overlay(),
        .apps = platform::system_app_closer(),
        .running_apps =
            [] {
                return perf::AppSources { platform::system_process_list().running(), platform::current_user_id(),
                    platform::current_process_id(), platform::system_window_owners().owners(),
                    platform::system_desktop_entries().program_names() };
            },
        .displays = platform::system_display_modes(),
        .colour = platform::system_colour_driver(),
    };
}

} // namespace session
