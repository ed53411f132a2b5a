#pragma once

#include "platform/hotkey_service.h"
#include "shell/invoke.h"
#include "shell/shell.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The window shell's callbacks: the overlay hotkey, the setup step and the window events.
namespace app {

// Every press of the overlay hotkey shows or hides the panel; releases change nothing. Called
// on the main thread (the shell hands the hotkey service's events over to it).
void toggle_overlay_on_hotkey(platform::HotkeyState);

// Starts work that runs for the rest of the process.
using StartThread = std::function<void(std::function<void()>)>;

// Runs the work on a detached thread; when the system cannot start one, the work is dropped.
void start_detached_thread(std::function<void()> work);

// Runs once after the three windows exist: registers the overlay hotkey of "overlay.json",
// reads whether the crosshair is on, makes the overlay windows click-through and keeps them out
// of the taskbar, starts the overlay thread through `start_thread`, sends the status to the pages
// whenever the client starts or ends, and starts the "--overlay-demo" preview. Never fails. Main
// thread.
void setup_app(shell::AppHandle&, std::vector<std::string> const& args, StartThread const& start_thread);

// Where closing "main" stands. Main thread only.
struct CloseState {
    // Set by a close request: the windows are hidden and the process ends once file work under
    // way has finished. The window manager may repeat the request meanwhile.
    bool closing = false;
    // Counts the closes called off, so that the end of a called-off close's wait ends nothing.
    std::uint64_t generation = 0;
};

// What closing "main" needs of the rest of the program; tests give fakes.
struct CloseSteps {
    std::function<bool()> roblox_running;
    // Whether "session.json" exists in the data folder.
    std::function<bool()> session_recorded;
    // Starts this program again, detached, with the single argument "--watch-session".
    std::function<void()> start_session_watcher;
    // Waits, at most the given time, until no mod apply and no cloud copy work is under way, and
    // writes what the play history has not written yet.
    std::function<void(std::chrono::milliseconds)> wait_for_file_work;
    // Runs the work off the main thread.
    std::function<void(std::function<void()>)> in_background;
    std::shared_ptr<CloseState> state = std::make_shared<CloseState>();
};

[[nodiscard]] CloseSteps system_close_steps();

// How long closing waits for file work under way before the process ends anyway.
inline constexpr std::chrono::seconds CLOSE_WAIT_LIMIT { 30 };

// A close request of "main" ends the program with exit code 0. The windows disappear at once;
// the process ends when a mod apply or cloud copy under way has finished (at most
// CLOSE_WAIT_LIMIT later). Only then, when the game still runs and a session is recorded, is the
// session handed to a detached session watcher: its wait for this copy's watcher lock is short,
// and this copy lets go of the lock right after. The waiting work keeps only a weak reference to
// the application, which may end before it. Every other event, and every event of another
// window, is ignored. Main thread.
void on_main_window_event(
    std::shared_ptr<shell::AppHandle> const&, std::string const& label, shell::WindowEvent, CloseSteps const&);

// A second start while "main" is closing wants a window: the close is called off, and the
// program runs on as it did before the close. Main thread.
void call_off_close(CloseState&);

} // namespace app
