#pragma once

#include "core/clock.h"
#include "overlay/figures.h"
#include "overlay/placement.h"
#include "platform/desktop_windows.h"
#include "platform/gpu_monitor.h"
#include "platform/process_list.h"
#include "platform/system_load.h"
#include "shell/invoke.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The overlay thread: keeps the crosshair and panel windows over the game client's window and
// sends the panel its figures.
namespace overlay {

inline constexpr std::chrono::milliseconds PASS_INTERVAL { 200 };
// Every fifth pass, once a second, looks whether the game client runs and, while the panel shows,
// measures and sends it "overlay-stats".
inline constexpr std::uint32_t PASSES_PER_FIGURES = 5;
// While nothing can show, the thread looks for the game client itself only this often instead of
// passing every PASS_INTERVAL: the session watcher's look (every 2 s) wakes it sooner. This look
// is for a copy of the program whose watcher does not run because another copy's holds the lock.
inline constexpr std::chrono::milliseconds REST_LOOK_INTERVAL { 10'000 };
// While the game client runs but neither window can show (the client is not in front, or both are
// switched off), the thread waits for the desktop to change (`desktop_changed`), a setting
// or a preview instead of passing every PASS_INTERVAL; it looks itself, with a figure pass, only
// this often, which also notices the end of the game.
inline constexpr std::chrono::milliseconds STILL_LOOK_INTERVAL { 5'000 };

// The native ids of the two overlay windows, read on the main thread when the thread starts;
// 0 for a window that does not exist.
struct OverlayWindows {
    std::uint64_t crosshair = 0;
    std::uint64_t panel = 0;
};

// What the thread works with; `overlay_loop` gives the running system, tests give fakes.
struct OverlaySystem {
    std::shared_ptr<shell::AppHandle> app;
    std::unique_ptr<platform::DesktopWindows> desktop;
    platform::ProcessList const* processes = nullptr;
    std::unique_ptr<platform::SystemLoad> load;
    std::unique_ptr<platform::GpuMonitor> gpu;
    core::Clock* clock = nullptr;
    // The game client's stored frame-rate cap.
    std::function<std::optional<std::uint32_t>()> fps_cap;
    // Waits at most that long, or less when something may have become showable.
    std::function<void(std::chrono::milliseconds)> rest;
};

class OverlayThread {
public:
    OverlayThread(OverlaySystem, OverlayWindows);

    // One round: places or hides both windows, and every fifth round is a figure pass.
    void pass();
    // Nothing the thread draws or sends can be seen: no game client at the last figure pass, no
    // preview and both windows hidden.
    [[nodiscard]] bool at_rest() const;
    // The game client runs, but neither window shows and no preview runs, so only a change of
    // the desktop, a setting or a preview can give the thread something to do.
    [[nodiscard]] bool still() const;
    // What follows a pass: PASS_INTERVAL of sleep; at rest, a rest until the game client runs or a
    // preview starts, after which the first pass is a figure pass; when still, a rest until woken
    // or STILL_LOOK_INTERVAL has passed, after which the pass is a figure pass.
    void wait_after_pass();
    // Called by the desktop's watcher at every change of the active window; it wakes the thread
    // only while the thread waits for such changes, so windows moved while no game runs cost
    // nothing here. Any thread.
    void desktop_changed();
    // Rounds for ever.
    [[noreturn]] void run();

private:
    void apply(std::string_view label, WindowAction const&, WindowAction& last);
    // Takes in whether the game runs and reads the processor; while the panel shows, sends it the
    // figures. `due`: the fifth pass, not an extra one for a panel that appears.
    void figure_pass(bool due);
    // Makes the next pass a figure pass.
    void figures_next();
    // The panel's page is made only when it is wanted, most runs showing no game: once a game
    // runs, it is made ready while the panel is hidden, so the first press of its hotkey shows
    // it drawn and listening for its figures instead of loading it then. Once per thread.
    void prepare_panel();
    // Neither window shows (one that does not exist counts as hidden).
    [[nodiscard]] bool both_hidden() const;
    [[nodiscard]] bool preview_now() const;

    OverlaySystem m_system;
    OverlayWindows m_windows;
    std::optional<GameRect> m_game;
    std::uint32_t m_passes = 0;
    std::optional<std::chrono::steady_clock::time_point> m_session_start;
    CpuLoad m_cpu;
    WindowAction m_last_crosshair;
    WindowAction m_last_panel;
    // The processor's share at the last reading, and when that was.
    std::uint32_t m_cpu_figure = 0;
    std::optional<std::chrono::steady_clock::time_point> m_cpu_read;
    std::atomic<bool> m_watching_desktop { false };
    std::atomic<std::uint64_t> m_desktop_changes { 0 };
    // The count of desktop changes when the last pass began to look.
    std::uint64_t m_changes_seen = 0;
    bool m_panel_prepared = false;
};

// The body of the overlay thread that the setup step starts once; never returns. Opens its own
// connection to the display and the GPU library; windows are moved through `app` on the main
// thread.
[[noreturn]] void overlay_loop(std::shared_ptr<shell::AppHandle> app, OverlayWindows);

} // namespace overlay
