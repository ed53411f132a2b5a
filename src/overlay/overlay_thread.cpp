#include "overlay/overlay_thread.h"

#include "client/processes.h"
#include "overlay/values.h"
#include "perf/framerate_cap.h"

#include <thread>

namespace overlay {

OverlayThread::OverlayThread(OverlaySystem system, OverlayWindows windows)
    : m_system(std::move(system))
    , m_windows(windows)
{ }

void OverlayThread::pass()
{
    m_changes_seen = m_desktop_changes.load();
    auto& desktop = *m_system.desktop;
    PlacementInput input;
    if (auto foreground = desktop.foreground()) {
        if (foreground->pid) {
            if (auto process = m_system.processes->find(*foreground->pid))
                input.foreground_process = std::move(process->name);
        }
        input.foreground_area = foreground->client_area;
        input.panel_in_front = m_windows.panel != 0 && foreground->id == m_windows.panel;
    }
    input.crosshair_enabled = crosshair_enabled.load();
    input.panel_visible = panel_visible.load();
    input.preview = preview_now();
    input.preview_panel = preview_panel.load();
    if (input.preview)
        input.screen = desktop.primary_screen();
    if (m_windows.crosshair)
        input.crosshair_size = desktop.window_size(m_windows.crosshair);
    if (m_windows.panel)
        input.panel_size = desktop.window_size(m_windows.panel);

    auto const placement = place_overlay(input, m_game);
    m_game = placement.game;
    // A hidden panel is sent nothing, so one that appears is given figures of now at once rather
    // than showing those of the last time it showed until the next figure pass.
    bool const panel_appears
        = placement.panel.kind == WindowAction::Kind::Show && m_last_panel.kind != WindowAction::Kind::Show;
    apply("crosshair", placement.crosshair, m_last_crosshair);
    apply("panel", placement.panel, m_last_panel);

    bool const due = ++m_passes % PASSES_PER_FIGURES == 0;
    if (due || (panel_appears && m_passes > PASSES_PER_FIGURES))
        figure_pass(due);
}

bool OverlayThread::preview_now() const
{
    return static_cast<std::int64_t>(m_system.clock->unix_now()) < preview_until.load();
}

bool OverlayThread::both_hidden() const
{
    auto const hidden = [](WindowAction const& last, std::uint64_t window) {
        return window == 0 || last.kind == WindowAction::Kind::Hide;
    };
    return hidden(m_last_crosshair, m_windows.crosshair) && hidden(m_last_panel, m_windows.panel);
}

bool OverlayThread::at_rest() const
{
    return m_passes >= PASSES_PER_FIGURES && !m_session_start && !m_game && !preview_now() && both_hidden();
}

bool OverlayThread::still() const
{
    return m_passes >= PASSES_PER_FIGURES && m_session_start && !preview_now() && both_hidden();
}

void OverlayThread::figures_next()
{
    m_passes = (m_passes / PASSES_PER_FIGURES + 1) * PASSES_PER_FIGURES - 1;
}

void OverlayThread::wait_after_pass()
{
    if (at_rest()) {
        while (!client::roblox_running(*m_system.processes) && !preview_now())
            m_system.rest(REST_LOOK_INTERVAL);
        // The game's start is taken in at once, and a panel that shows gets its figures.
        figures_next();
        return;
    }
    if (!still()) {
        m_system.clock->sleep_for(PASS_INTERVAL);
        return;
    }
    m_watching_desktop = true;
    // A change since the pass looked would not wake the rest: the pass is done again at once.
    if (m_desktop_changes.load() != m_changes_seen) {
        m_watching_desktop = false;
        return;
    }
    auto const began = m_system.clock->steady_now();
    m_system.rest(STILL_LOOK_INTERVAL);
    m_watching_desktop = false;
    // A look of its own (nothing woke it) is a figure pass: it finds the end of the game.
    if (m_system.clock->steady_now() - began >= STILL_LOOK_INTERVAL)
        figures_next();
}

void OverlayThread::desktop_changed()
{
    ++m_desktop_changes;
    if (m_watching_desktop.load())
        wake_overlay();
}

void OverlayThread::run()
{
    for (;;) {
        pass();
        wait_after_pass();
    }
}

void OverlayThread::apply(std::string_view label, WindowAction const& action, WindowAction& last)
{
    switch (action.kind) {
    case WindowAction::Kind::Leave:
        return;
    case WindowAction::Kind::Show:
        // Placed on every pass while shown: it follows the game and stays above it.
        m_system.app->place_window(label, action.x, action.y);
        break;
    case WindowAction::Kind::Hide:
        if (last.kind != WindowAction::Kind::Hide)
            m_system.app->hide_window(label);
        break;
    }
    last = action;
}

void OverlayThread::prepare_panel()
{
    if (m_panel_prepared || !m_windows.panel)
        return;
    m_system.app->prepare_window("panel");
    m_panel_prepared = true;
}

void OverlayThread::figure_pass(bool due)
{
    Figures figures;
    figures.playing = client::roblox_running(*m_system.processes);
    if (figures.playing) {
        if (!m_session_start)
            m_session_start = m_system.clock->steady_now();
        prepare_panel();
    } else {
        // The game is gone: the overlay stays hidden until its window is in front again.
        m_session_start.reset();
        m_game.reset();
    }
    // The processor is read at every figure pass, shown or not, so that the first figure of a
    // panel that appears covers the last few seconds rather than all the time it was hidden. An
    // extra pass for such a panel soon after a reading keeps that reading's figure: a share
    // taken over a few clock ticks says little.
    auto const now = m_system.clock->steady_now();
    if (due || !m_cpu_read || now - *m_cpu_read >= PASS_INTERVAL * PASSES_PER_FIGURES) {
        m_cpu_figure = m_cpu.next(m_system.load->cpu_times());
        m_cpu_read = now;
    }
    // Only the panel's page shows the figures, and only while its window shows.
    if (m_last_panel.kind != WindowAction::Kind::Show)
        return;
    figures.cpu = m_cpu_figure;
    if (auto reading = m_system.gpu->read()) {
        figures.gpu = reading->load;
        if (reading->temperature != 0)
            figures.gpu_temp = reading->temperature;
    }
    set_memory(figures, m_system.load->memory());
    figures.ping = ping_for_panel(latest_ping.load(), figures.playing);
    figures.ping_direct = latest_ping_direct.load();
    if (m_session_start) {
        auto const elapsed = now - *m_session_start;
        figures.session = static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count());
    }
    if (m_system.fps_cap)
        figures.fps_cap = m_system.fps_cap();
    m_system.app->emit_to("panel", "overlay-stats", stats_json(figures).dump());
}

void overlay_loop(std::shared_ptr<shell::AppHandle> app, OverlayWindows windows)
{
    OverlaySystem system;
    system.app = std::move(app);
    system.desktop = platform::open_desktop_windows();
    system.processes = &platform::system_process_list();
    system.load = platform::make_system_load();
    system.gpu = platform::open_gpu_monitor();
    system.clock = &core::system_clock();
    system.fps_cap = [] { return perf::read_framerate_cap(); };
    system.rest = rest_overlay;
    auto const thread = std::make_shared<OverlayThread>(std::move(system), windows);
    // Changes of the desktop reach the thread while it waits for them, from a thread of their own.
    std::thread([thread] {
        platform::watch_desktop([&thread] {
            thread->desktop_changed();
            return true;
        });
    }).detach();
    thread->run();
}

} // namespace overlay
