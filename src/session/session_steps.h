#pragma once

#include "core/clock.h"
#include "core/records.h"
#include "perf/closable_apps.h"
#include "platform/app_closer.h"
#include "platform/colour_driver.h"
#include "platform/display_modes.h"
#include "platform/power_overlay.h"
#include "session/live_session.h"

#include <chrono>
#include <functional>
#include <mutex>
#include <string_view>

// Applying a game session's options and putting them back.
namespace session {

// How long a session start waits for the applications it asked to close to end: a program that
// saves its work and quits is done within it, one that asks the player a question is not.
inline constexpr std::chrono::seconds CLOSE_WAIT { 5 };
inline constexpr std::chrono::milliseconds CLOSE_LOOK_INTERVAL { 100 };

// What the session options change on the computer.
struct SessionPlatform {
    platform::PowerOverlay const& power;
    platform::AppCloser const& apps;
    // The running applications as the Performance page offers them to close; read only at a
    // session start that has applications to close.
    std::function<perf::AppSources()> running_apps;
    platform::DisplayModes const& displays;
    platform::ColourDriver const& colour;
};

[[nodiscard]] SessionPlatform system_session_platform();

// Whether an application name from the settings may be asked to close: at most 79 bytes of
// ASCII letters, digits, spaces and . _ - + ( ). Anything else (quotes, slashes, other scripts)
// could be read as more than one name. The empty name passes and matches no process.
[[nodiscard]] bool closable_name(std::string_view);

// Applies the session options of `perf` in order (power mode, asking applications to close,
// display mode, colour preset) and returns the record of what changed. The applications asked are,
// for each chosen name, the processes that the name is offered for (`perf::processes_to_close`);
// the record names those among them that ended within CLOSE_WAIT of the requests, looked for on
// `clock` once the colours are done. "session.json" names each change before it is made, so that
// a start after a kill puts back whatever may have changed, and at the end holds what did change
// (also when nothing did). The display and the colours each take one connection to the display
// server. No step's failure stops the next. When the colour preset changed the colours,
// `colour_hold` holds the process's display-colour lock on return, so that no preview takes them
// over until the session is put back.
[[nodiscard]] Live start_session(
    SessionPlatform const&, core::Perf const&, std::unique_lock<std::timed_mutex>& colour_hold, core::Clock& clock);

// Puts back what `live` records (power mode, display mode, colours) and deletes "session.json".
// Every step is attempted; nothing is reported.
void restore_live_session(SessionPlatform const&, Live const&);

// Puts back a record left by a copy of the program that has ended, unless the game client still
// runs (the session then is not over).
void recover_leftover_session(SessionPlatform const&, std::function<bool()> const& client_running);

} // namespace session
