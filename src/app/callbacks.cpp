#include "app/callbacks.h"
#include "app/modes.h"
#include "app/second_instance.h"

#include "app/command_context.h"
#include "app/status_push.h"
#include "client/processes.h"
#include "cloud/sync_lock.h"
#include "core/clock.h"
#include "core/data_folder.h"
#include "core/records.h"
#include "library/history.h"
#include "mods/apply_lock.h"
#include "net/ping_poller.h"
#include "overlay/hotkey.h"
#include "overlay/overlay_thread.h"
#include "overlay/values.h"
#include "platform/own_executable.h"
#include "platform/process_start.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <thread>

namespace app {

namespace {

constexpr std::int64_t DEMO_SECONDS = 25;

} // namespace

void toggle_overlay_on_hotkey(platform::HotkeyState state)
{
    if (state != platform::HotkeyState::Pressed)
        return;
    // A compare-and-swap flip: two quick presses from different threads never lose one.
    bool visible = overlay::panel_visible.load();
    while (!overlay::panel_visible.compare_exchange_weak(visible, !visible)) { }
    // While the game runs with nothing of the overlay shown, the thread waits for the desktop to
    // change and looks itself only every few seconds: the panel must show at the press, not then.
    overlay::wake_overlay();
}

void setup_app(shell::AppHandle& app, std::vector<std::string> const& args, StartThread const& start_thread)
{
    auto const record = core::load_overlay();
    // A hotkey that does not parse or that another program holds leaves the program without one
    // until the overlay settings register a new one.
    (void)overlay::register_overlay_hotkey(app.hotkeys(), record.hotkey);
    overlay::crosshair_enabled.store(record.enabled);

    if (app.has_window("crosshair")) {
        app.set_ignore_mouse("crosshair", true);
        app.add_window_hints("crosshair", true, true);
        app.shape_to_drawing("crosshair", shell::DrawnShape::Ink);
    }
    // The panel takes clicks and typing, within its card.
    if (app.has_window("panel")) {
        app.add_window_hints("panel", false, true);
        app.shape_to_drawing("panel", shell::DrawnShape::Body);
    }

    start_thread([] {
        net::ping_poller(system_ping_steps(), { overlay::latest_ping, overlay::latest_ping_direct });
    });
    overlay::OverlayWindows const windows { app.native_window("crosshair"), app.native_window("panel") };
    if (auto shared = app.share()) {
        push_status_to(shared);
        start_thread([shared = std::move(shared), windows] { overlay::overlay_loop(shared, windows); });
    }

    tell_launch_failure(app, args);

    if (std::ranges::find(args, "--overlay-demo") != args.end()) {
        overlay::preview_panel.store(true);
        overlay::preview_until.store(static_cast<std::int64_t>(core::unix_now()) + DEMO_SECONDS);
        overlay::wake_overlay();
    }
}

void start_detached_thread(std::function<void()> work)
{
    try {
        std::thread(std::move(work)).detach();
    } catch (std::system_error const&) {
        // The system has no thread to spare: the program runs on without what it would have done.
    }
}

CloseSteps system_close_steps()
{
    CloseSteps steps;
    steps.roblox_running = [] { return client::roblox_running(); };
    steps.session_recorded = [] { return session_recorded(); };
    steps.start_session_watcher = [] {
        auto exe = platform::own_executable();
        if (!exe)
            return;
        std::error_code error;
        auto folder = std::filesystem::current_path(error);
        // In the background, like the link opener: the watcher has no window and nothing reads
        // its output.
        (void)platform::system_process_starter().start(platform::StartRequest { *exe,
            error ? std::filesystem::path("/") : folder, "--watch-session", platform::PriorityClass::Normal,
            platform::StandardStreams::Discarded });
    };
    steps.wait_for_file_work = [](std::chrono::milliseconds limit) {
        auto const until = std::chrono::steady_clock::now() + limit;
        auto left = [&] {
            return std::max(std::chrono::milliseconds(0),
                std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now()));
        };
        // Taking each lock once shows that the work holding it has finished; neither is kept.
        (void)mods::lock_apply_for(left());
        (void)cloud::wait_sync_idle(left());
        library::flush_history();
    };
    steps.in_background = [](std::function<void()> work) { std::thread(std::move(work)).detach(); };
    return steps;
}

void on_main_window_event(std::shared_ptr<shell::AppHandle> const& app, std::string const& label,
    shell::WindowEvent event, CloseSteps const& steps)
{
    if (label != "main" || event != shell::WindowEvent::CloseRequested)
        return;
    auto& state = *steps.state;
    if (state.closing)
        return;
    state.closing = true;

    for (char const* window : { "main", "crosshair", "panel" })
        app->hide_window(window);
    // The wait bounds how long a mod apply or cloud copy under way may take to finish: ending in
    // the middle of one would leave the client's files or the data folder half changed.
    steps.in_background([weak = std::weak_ptr<shell::AppHandle>(app), steps, generation = state.generation] {
        steps.wait_for_file_work(std::chrono::duration_cast<std::chrono::milliseconds>(CLOSE_WAIT_LIMIT));
        auto handle = weak.lock();
        if (!handle)
            return;
        // On the main thread, where a second start calls the close off: either comes first.
        handle->post_to_main([weak, steps, generation] {
            auto const app_handle = weak.lock();
            if (!app_handle || steps.state->generation != generation)
                return;
            // Looked at now, not at the close request: this copy's own watcher has put back a
            // session that ended during the wait.
            if (steps.roblox_running() && steps.session_recorded())
                steps.start_session_watcher();
            app_handle->exit(0);
        });
    });
}

void call_off_close(CloseState& state)
{
    if (!state.closing)
        return;
    state.closing = false;
    ++state.generation;
}

} // namespace app
