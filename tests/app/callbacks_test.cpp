#include "app/callbacks.h"
#include "core/clock.h"
#include "core/records.h"
#include "mods/apply_lock.h"
#include "overlay/values.h"
#include "session/watcher.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/fake_hotkey_service.h"
#include "support/fake_session_platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <set>
#include <thread>

namespace {

struct RecordingApp final : shell::AppHandle, std::enable_shared_from_this<RecordingApp> {
    std::vector<std::string> calls;
    test::FakeHotkeys keys;
    std::string version() const override { return "0.2.0"; }
    void emit(std::string_view event, std::string) override { calls.push_back("emit " + std::string(event)); }
    void hide_window(std::string_view label) override { calls.push_back("hide " + std::string(label)); }
    void set_ignore_mouse(std::string_view label, bool ignore) override
    {
        calls.push_back("ignore-mouse " + std::string(label) + (ignore ? " on" : " off"));
    }
    void add_window_hints(std::string_view label, bool no_activate, bool tool_window) override
    {
        calls.push_back(
            "hints " + std::string(label) + (no_activate ? " no-activate" : "") + (tool_window ? " tool-window" : ""));
    }
    void shape_to_drawing(std::string_view label, shell::DrawnShape shape) override
    {
        calls.push_back("shape " + std::string(label) + (shape == shell::DrawnShape::Ink ? " ink" : " body"));
    }
    bool has_window(std::string_view label) const override { return label == "crosshair" || label == "panel"; }
    void exit(int code) override { calls.push_back("exit " + std::to_string(code)); }
    void post_to_main(std::function<void()> work) override { posted.push_back(std::move(work)); }
    // Runs what was posted to the main thread, as its loop would.
    void run_posted()
    {
        auto work = std::move(posted);
        posted.clear();
        for (auto& item : work)
            item();
    }
    std::vector<std::function<void()>> posted;
    platform::HotkeyService* hotkeys() override { return &keys; }
    std::shared_ptr<AppHandle> share() override { return weak_from_this().lock(); }
};

class Setup : public ::testing::Test {
protected:
    test::TempDir dir;
    test::EnvGuard env;
    void SetUp() override
    {
        env.set("APPDATA", dir.path().string());
        overlay::crosshair_enabled = false;
        overlay::panel_visible = false;
        overlay::preview_until = 0;
        overlay::preview_panel = false;
    }

    // Threads the setup step starts, kept here and never run.
    std::vector<std::function<void()>> started;
    app::StartThread const keep = [this](std::function<void()> work) { started.push_back(std::move(work)); };
};

TEST_F(Setup, RegistersTheHotkeyReadsTheCrosshairAndPreparesTheOverlayWindows)
{
    core::Overlay record;
    record.enabled = true;
    record.hotkey = "Ctrl+Alt+K";
    ASSERT_TRUE(core::save_overlay(record));
    auto const owner = std::make_shared<RecordingApp>();
    auto& app = *owner;
    app::setup_app(app, { "vask" }, keep);
    EXPECT_EQ(app.keys.registered,
        (std::vector<std::string> { platform::hotkey_text(*platform::parse_hotkey("Ctrl+Alt+K")) }));
    EXPECT_TRUE(overlay::crosshair_enabled);
    EXPECT_EQ(app.calls,
        (std::vector<std::string> { "ignore-mouse crosshair on", "hints crosshair no-activate tool-window",
            "shape crosshair ink", "hints panel tool-window", "shape panel body" }));
    EXPECT_EQ(overlay::preview_until, 0);
    // The ping thread and the overlay thread, which holds the application for as long as it runs.
    EXPECT_EQ(started.size(), 2u);
    EXPECT_EQ(owner.use_count(), 2);
}

TEST_F(Setup, AHotkeyThatCannotBeHadStillStarts)
{
    for (char const* hotkey : { "Ctrl+Nonsense", "", "Ctrl+Shift+B" }) {
        SCOPED_TRACE(hotkey);
        core::Overlay record;
        record.hotkey = hotkey;
        ASSERT_TRUE(core::save_overlay(record));
        RecordingApp app;
        app.keys.refused.insert(platform::hotkey_text(*platform::parse_hotkey("Ctrl+Shift+B")));
        app::setup_app(app, { "vask" }, keep);
        EXPECT_TRUE(app.keys.registered.empty());
        EXPECT_EQ(app.calls.size(), 5u);
    }
}

TEST_F(Setup, OverlayDemoPreviewsForTwentyFiveSeconds)
{
    RecordingApp app;
    auto const before = static_cast<std::int64_t>(core::unix_now());
    app::setup_app(app, { "vask", "--page", "mods", "--overlay-demo" }, keep);
    auto const after = static_cast<std::int64_t>(core::unix_now());
    EXPECT_TRUE(overlay::preview_panel);
    EXPECT_GE(overlay::preview_until, before + 25);
    EXPECT_LE(overlay::preview_until, after + 25);
    EXPECT_FALSE(overlay::crosshair_enabled); // the record says off; the preview shows it anyway

    overlay::preview_until = 0;
    app::setup_app(app, { "vask", "--Overlay-Demo" }, keep);
    EXPECT_EQ(overlay::preview_until, 0);
}

TEST(OverlayHotkey, PressesFlipThePanelAndReleasesDoNothing)
{
    overlay::panel_visible = false;
    app::toggle_overlay_on_hotkey(platform::HotkeyState::Pressed);
    EXPECT_TRUE(overlay::panel_visible);
    app::toggle_overlay_on_hotkey(platform::HotkeyState::Released);
    EXPECT_TRUE(overlay::panel_visible);
    app::toggle_overlay_on_hotkey(platform::HotkeyState::Pressed);
    EXPECT_FALSE(overlay::panel_visible);

    // Presses from several threads at once: an even number leaves the panel as it was.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([] {
            for (int i = 0; i < 1000; ++i)
                app::toggle_overlay_on_hotkey(platform::HotkeyState::Pressed);
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_FALSE(overlay::panel_visible);
}

// While the game runs with nothing of the overlay shown, the overlay thread rests until the desktop
// changes or a few seconds pass; a press that left it resting showed the panel seconds late.
TEST(OverlayHotkey, APressWakesTheOverlayThread)
{
    using namespace std::chrono_literals;
    overlay::rest_overlay(0ms); // a wake left by an earlier test
    overlay::panel_visible = false;
    app::toggle_overlay_on_hotkey(platform::HotkeyState::Pressed);
    auto const began = std::chrono::steady_clock::now();
    overlay::rest_overlay(20s);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 10s);
    overlay::panel_visible = false;
}

struct FakeClose {
    bool running = false;
    bool recorded = false;
    std::vector<std::string> ran;
    std::vector<std::function<void()>> background;
    app::CloseSteps made;

    app::CloseSteps const& steps()
    {
        made.roblox_running = [this] { return running; };
        made.session_recorded = [this] { return recorded; };
        made.start_session_watcher = [this] { ran.push_back("start watcher"); };
        made.wait_for_file_work
            = [this](std::chrono::milliseconds limit) { ran.push_back("wait " + std::to_string(limit.count())); };
        made.in_background = [this](std::function<void()> work) { background.push_back(std::move(work)); };
        return made;
    }
};

TEST(MainWindowClose, HandsARunningSessionToAWatcherAndEndsWithZero)
{
    struct Case {
        char const* name;
        bool running;
        bool recorded;
        bool watcher;
    };
    Case const cases[] = {
        { "client and session", true, true, true },
        { "client without session", true, false, false },
        { "session without client", false, true, false },
        { "neither", false, false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        FakeClose fake { c.running, c.recorded, {}, {}, {} };
        auto const& steps = fake.steps();
        auto app = std::make_shared<RecordingApp>();
        app::on_main_window_event(app, "main", shell::WindowEvent::CloseRequested, steps);
        // The windows go at once; the process ends once file work under way has finished.
        EXPECT_EQ(app->calls, (std::vector<std::string> { "hide main", "hide crosshair", "hide panel" }));
        EXPECT_TRUE(fake.ran.empty());
        ASSERT_EQ(fake.background.size(), 1u);
        fake.background[0]();
        app->run_posted();
        EXPECT_EQ(app->calls.back(), "exit 0");
        std::vector<std::string> expected { "wait 30000" };
        if (c.watcher)
            expected.push_back("start watcher");
        EXPECT_EQ(fake.ran, expected);

        // A repeated close request while waiting changes nothing.
        app::on_main_window_event(app, "main", shell::WindowEvent::CloseRequested, steps);
        EXPECT_EQ(fake.background.size(), 1u);
    }
}

TEST(MainWindowClose, OtherWindowsAndOtherEventsAreIgnored)
{
    FakeClose fake { true, true, {}, {}, {} };
    auto const& steps = fake.steps();
    auto app = std::make_shared<RecordingApp>();
    app::on_main_window_event(app, "crosshair", shell::WindowEvent::CloseRequested, steps);
    app::on_main_window_event(app, "panel", shell::WindowEvent::CloseRequested, steps);
    for (auto event : { shell::WindowEvent::Focused, shell::WindowEvent::Unfocused, shell::WindowEvent::Moved,
             shell::WindowEvent::Resized })
        app::on_main_window_event(app, "main", event, steps);
    EXPECT_TRUE(app->calls.empty());
    EXPECT_TRUE(fake.ran.empty());
    EXPECT_TRUE(fake.background.empty());
}

TEST(MainWindowClose, TheWaitingWorkMayOutliveTheApplication)
{
    FakeClose fake { true, true, {}, {}, {} };
    auto const& steps = fake.steps();
    auto app = std::make_shared<RecordingApp>();
    app::on_main_window_event(app, "main", shell::WindowEvent::CloseRequested, steps);
    ASSERT_EQ(fake.background.size(), 1u);
    // The shell may end (the main window destroyed) while the close still waits for file work;
    // the work must then not touch the freed application (AddressSanitizer would say so).
    app.reset();
    fake.background[0]();
    EXPECT_EQ(fake.ran, (std::vector<std::string> { "wait 30000" }));
}

TEST(MainWindowClose, ASecondStartDuringTheWaitCallsTheCloseOffAndALaterCloseStillEnds)
{
    FakeClose fake { true, true, {}, {}, {} };
    auto const& steps = fake.steps();
    auto app = std::make_shared<RecordingApp>();
    app::on_main_window_event(app, "main", shell::WindowEvent::CloseRequested, steps);
    // The second start shows "main" again (on_second_instance) and the close is off.
    app::call_off_close(*steps.state);
    fake.background.at(0)();
    app->run_posted();
    EXPECT_EQ(app->calls, (std::vector<std::string> { "hide main", "hide crosshair", "hide panel" }));
    EXPECT_EQ(fake.ran, (std::vector<std::string> { "wait 30000" }));

    // The program runs on; closing it again ends it, the end of the first wait long forgotten.
    app::on_main_window_event(app, "main", shell::WindowEvent::CloseRequested, steps);
    ASSERT_EQ(fake.background.size(), 2u);
    fake.background[1]();
    app->run_posted();
    EXPECT_EQ(app->calls.back(), "exit 0");
    EXPECT_EQ(fake.ran, (std::vector<std::string> { "wait 30000", "wait 30000", "start watcher" }));
    // A second start after the end has been decided calls nothing off.
    app::call_off_close(*steps.state);
    EXPECT_EQ(std::count(app->calls.begin(), app->calls.end(), "exit 0"), 1);
}

// The copy that puts the session back waits a limited time for this copy's watcher lock, which
// this copy holds until it ends: however long the file work at the close takes, the copy must be
// started late enough to get the lock.
TEST(MainWindowClose, TheSessionWatcherItStartsGetsTheLockHoweverLongTheFileWorkTakes)
{
    using namespace std::chrono_literals;
    for (auto const work : { 0s, 9s, 25s, 30s }) {
        SCOPED_TRACE(work.count());
        test::FakeClock clock;
        FakeClose fake { true, true, {}, {}, {} };
        auto steps = fake.steps();
        std::optional<std::chrono::steady_clock::time_point> watcher_started;
        std::optional<std::chrono::steady_clock::time_point> lock_released;
        steps.wait_for_file_work = [&](std::chrono::milliseconds limit) {
            clock.sleep_for(std::min<std::chrono::milliseconds>(work, limit));
        };
        steps.start_session_watcher = [&] { watcher_started = clock.steady; };
        auto app = std::make_shared<RecordingApp>();
        app::on_main_window_event(app, "main", shell::WindowEvent::CloseRequested, steps);
        fake.background.at(0)();
        app->run_posted();
        ASSERT_EQ(app->calls.back(), "exit 0");
        lock_released = clock.steady; // the process ends with the exit, and the lock with it
        ASSERT_TRUE(watcher_started);

        // The started copy, on the same clock from its start.
        test::FakePowerOverlay power;
        test::FakeAppCloser apps;
        test::FakeDisplayModes displays;
        test::FakeColourDriver colour;
        test::FakeClock copy_clock;
        copy_clock.steady = *watcher_started;
        session::WatcherDeps const deps {
            .system = { power, apps, [] { return perf::AppSources {}; }, displays, colour },
            .client_running = [] { return true; },
            .take_mutex = [&]() -> session::MutexHold {
                return copy_clock.steady < *lock_released ? nullptr : std::make_shared<int>(0);
            },
            .load_perf = [] { return core::Perf {}; },
            .clock = copy_clock,
        };
        session::SessionWatcher copy(deps, true);
        EXPECT_TRUE(copy.take_mutex());
    }
}
TEST(MainWindowClose, WaitsForAModApplyUnderWayButNotForEver)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());
    auto const wait = app::system_close_steps().wait_for_file_work;

    auto held = mods::lock_apply();
    ASSERT_TRUE(held);
    std::thread release([&held] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        held = std::unexpected(std::string("released"));
    });
    auto const start = std::chrono::steady_clock::now();
    wait(std::chrono::seconds(10));
    auto const waited = std::chrono::steady_clock::now() - start;
    release.join();
    EXPECT_GE(waited, std::chrono::milliseconds(250));
    EXPECT_LT(waited, std::chrono::seconds(5));

    auto stuck = mods::lock_apply();
    ASSERT_TRUE(stuck);
    auto const bounded_start = std::chrono::steady_clock::now();
    wait(std::chrono::milliseconds(200));
    EXPECT_LT(std::chrono::steady_clock::now() - bounded_start, std::chrono::seconds(3));
}

} // namespace
