#include "overlay/overlay_thread.h"
#include "overlay/settings_commands.h"
#include "overlay/values.h"

#include "support/fake_clock.h"
#include "support/fake_process_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

namespace {

using platform::ScreenRect;

constexpr std::uint64_t CROSSHAIR = 0x400001;
constexpr std::uint64_t PANEL = 0x400002;
constexpr std::uint64_t GAME = 0x600001;
constexpr std::uint32_t CLIENT_PID = 4242;

struct FakeDesktop final : platform::DesktopWindows {
    std::optional<platform::ForegroundWindow> front;
    std::map<std::uint64_t, ScreenRect> sizes { { CROSSHAIR, { 0, 0, 200, 200 } }, { PANEL, { 0, 0, 280, 420 } } };
    ScreenRect screen { 0, 0, 1920, 1080 };
    std::optional<platform::ForegroundWindow> foreground() override { return front; }
    std::optional<ScreenRect> window_size(std::uint64_t id) override
    {
        auto found = sizes.find(id);
        return found == sizes.end() ? std::nullopt : std::optional(found->second);
    }
    std::optional<ScreenRect> primary_screen() override { return screen; }
};

struct FakeLoad final : platform::SystemLoad {
    std::optional<platform::CpuTimes> times = platform::CpuTimes { 75, 100 };
    std::optional<platform::MemoryFigures> memory_figures = platform::MemoryFigures { 8ull << 30, 6ull << 30 };
    std::optional<platform::CpuTimes> cpu_times() const override { return times; }
    std::optional<platform::MemoryFigures> memory() const override { return memory_figures; }
};

struct FakeGpu final : platform::GpuMonitor {
    std::optional<platform::GpuReading> reading;
    std::optional<platform::GpuReading> read() override { return reading; }
};

struct RecordingApp final : shell::AppHandle {
    std::vector<std::string> windows; // "crosshair at 10,20", "panel hidden"
    // "panel: {…}" for each "overlay-stats", with the window it went to ("all" for every one).
    std::vector<std::string> stats;
    std::string version() const override { return "0.2.0"; }
    void emit(std::string_view event, std::string payload) override { emit_to("all", event, std::move(payload)); }
    void emit_to(std::string_view label, std::string_view event, std::string payload) override
    {
        if (event == "overlay-stats")
            stats.push_back(std::string(label) + ": " + payload);
    }
    void place_window(std::string_view label, std::int32_t x, std::int32_t y) override
    {
        windows.push_back(std::string(label) + " at " + std::to_string(x) + "," + std::to_string(y));
    }
    void hide_window(std::string_view label) override { windows.push_back(std::string(label) + " hidden"); }
    // The windows whose pages were asked for ahead of their first show.
    std::vector<std::string> prepared;
    void prepare_window(std::string_view label) override { prepared.emplace_back(label); }
};

class OverlayThread : public ::testing::Test {
protected:
    std::shared_ptr<RecordingApp> app = std::make_shared<RecordingApp>();
    FakeDesktop* desktop = nullptr;
    FakeLoad* load = nullptr;
    FakeGpu* gpu = nullptr;
    test::FakeProcessList processes;
    test::FakeClock clock;
    std::optional<std::uint32_t> cap;
    std::unique_ptr<overlay::OverlayThread> thread;
    // Each rest of the thread, and what happens in the world meanwhile.
    std::vector<std::chrono::milliseconds> rests;
    std::function<void()> during_rest;
    // How long a rest lasts: all of it unless something wakes the thread sooner.
    std::optional<std::chrono::milliseconds> woken_after;

    void SetUp() override
    {
        overlay::crosshair_enabled = true;
        overlay::panel_visible = false;
        overlay::preview_until = 0;
        overlay::preview_panel = false;
        overlay::latest_ping = 0;
        overlay::latest_ping_direct = false;
        processes.processes = { { 1, "init", 0 }, { 77, "firefox-esr", 1000 } };
        overlay::OverlaySystem system;
        system.app = app;
        auto owned_desktop = std::make_unique<FakeDesktop>();
        desktop = owned_desktop.get();
        system.desktop = std::move(owned_desktop);
        auto owned_load = std::make_unique<FakeLoad>();
        load = owned_load.get();
        system.load = std::move(owned_load);
        auto owned_gpu = std::make_unique<FakeGpu>();
        gpu = owned_gpu.get();
        system.gpu = std::move(owned_gpu);
        system.processes = &processes;
        system.clock = &clock;
        system.fps_cap = [this] { return cap; };
        system.rest = [this](std::chrono::milliseconds longest) {
            rests.push_back(longest);
            clock.sleep_for(std::min(longest, woken_after.value_or(longest)));
            if (during_rest)
                during_rest();
        };
        thread
            = std::make_unique<overlay::OverlayThread>(std::move(system), overlay::OverlayWindows { CROSSHAIR, PANEL });
    }

    void TearDown() override
    {
        overlay::crosshair_enabled = false;
        overlay::preview_until = 0;
        overlay::latest_ping = 0;
    }

    void start_client()
    {
        processes.processes.push_back({ CLIENT_PID, "RobloxPlayerBeta.exe", platform::current_user_id() });
    }
    void stop_client()
    {
        std::erase_if(processes.processes, [](auto const& p) { return p.pid == CLIENT_PID; });
    }
    void client_in_front(ScreenRect area) { desktop->front = platform::ForegroundWindow { GAME, CLIENT_PID, area }; }
    void other_in_front()
    {
        desktop->front = platform::ForegroundWindow { 0x700001, 77, ScreenRect { 0, 0, 800, 600 } };
    }

    // Runs passes, as the thread does between its sleeps, and gives what they did to the windows.
    std::vector<std::string> run(int passes)
    {
        app->windows.clear();
        for (int i = 0; i < passes; ++i) {
            thread->pass();
            clock.sleep_for(overlay::PASS_INTERVAL);
        }
        return app->windows;
    }
};

using Calls = std::vector<std::string>;

TEST_F(OverlayThread, FollowsTheGameWindowAndHidesOnceForOtherWindows)
{
    start_client();
    client_in_front({ 100, 50, 801, 601 });
    EXPECT_EQ(run(1), (Calls { "crosshair at 400,250", "panel hidden" }));

    overlay::panel_visible = true;
    EXPECT_EQ(run(1), (Calls { "crosshair at 400,250", "panel at 605,66" }));

    // Another window in front: both go, and stay gone without being asked again.
    other_in_front();
    EXPECT_EQ(run(3), (Calls { "crosshair hidden", "panel hidden" }));

    // Back to the game, which moved meanwhile.
    client_in_front({ 300, 50, 801, 601 });
    EXPECT_EQ(run(1), (Calls { "crosshair at 600,250", "panel at 805,66" }));

    // The user clicks into the panel: both stay where they were.
    desktop->front = platform::ForegroundWindow { PANEL, std::nullopt, ScreenRect { 805, 66, 280, 420 } };
    EXPECT_EQ(run(1), (Calls { "crosshair at 600,250", "panel at 805,66" }));
}

TEST_F(OverlayThread, ForgetsTheGameWhenItsProcessEnds)
{
    start_client();
    client_in_front({ 0, 0, 1000, 800 });
    (void)run(1);
    desktop->front = platform::ForegroundWindow { PANEL, std::nullopt, ScreenRect {} };
    stop_client();
    // The figure pass (the fifth) finds the client gone; from then on the panel alone in front
    // shows nothing.
    auto const calls = run(5);
    EXPECT_EQ(calls[0], "crosshair at 400,300");
    EXPECT_EQ(calls.back(), "crosshair hidden");
    EXPECT_EQ(run(2), Calls {});
}

TEST_F(OverlayThread, TestPreviewCentresTheCrosshairWithoutTheClientAndThenHides)
{
    desktop->screen = { 1920, 0, 2560, 1440 };
    overlay::crosshair_enabled = false;
    ASSERT_TRUE(overlay::overlay_test(clock));
    // Six whole seconds from now: thirty passes of 200 ms.
    auto const calls = run(30);
    ASSERT_EQ(calls.size(), 31u); // the crosshair each pass, the panel hidden once
    EXPECT_EQ(calls[0], "crosshair at 3100,620");
    EXPECT_EQ(calls[1], "panel hidden");
    EXPECT_EQ(calls[30], "crosshair at 3100,620");
    EXPECT_EQ(run(1), (Calls { "crosshair hidden" }));
}

TEST_F(OverlayThread, SendsThePanelItsFiguresEveryFifthPassOnlyWhileItShows)
{
    overlay::panel_visible = true;
    overlay::latest_ping = 43;
    overlay::latest_ping_direct = true;
    gpu->reading = platform::GpuReading { 40, 0 };
    cap = 144;
    start_client();
    other_in_front();
    // Hidden: the figure pass takes in the game, and sends nothing.
    (void)run(5);
    EXPECT_TRUE(app->stats.empty());
    EXPECT_TRUE(thread->still());

    // The panel appears: its figures come at once, with the processor's share of the reading
    // one pass ago rather than one over a fifth of a second.
    load->times = platform::CpuTimes { 80, 110 };
    client_in_front({ 0, 0, 1000, 800 });
    EXPECT_EQ(run(1), (Calls { "crosshair at 400,300", "panel at 704,16" }));
    ASSERT_EQ(app->stats.size(), 1u);
    EXPECT_EQ(app->stats[0],
        R"(panel: {"cpu":25,"ramUsed":2048,"ramTotal":8192,"gpu":40,"gpuTemp":null,"ping":42,"pingDirect":true,)"
        R"("session":0,"fpsCap":144,"playing":true})");

    // Then every fifth pass; the session counts from the first figure pass that saw the client.
    (void)run(4);
    ASSERT_EQ(app->stats.size(), 2u);
    EXPECT_NE(app->stats[1].find(R"({"cpu":50,)"), std::string::npos) << app->stats[1];
    EXPECT_NE(app->stats[1].find(R"("session":1,)"), std::string::npos) << app->stats[1];
    gpu->reading = platform::GpuReading { 41, 66 };
    overlay::latest_ping = 1;
    load->memory_figures.reset();
    (void)run(5);
    ASSERT_EQ(app->stats.size(), 3u);
    EXPECT_EQ(app->stats[2],
        R"(panel: {"cpu":0,"ramUsed":0,"ramTotal":0,"gpu":41,"gpuTemp":66,"ping":0,"pingDirect":true,)"
        R"("session":2,"fpsCap":144,"playing":true})");

    // Hidden again: nothing more, however long.
    other_in_front();
    (void)run(20);
    EXPECT_EQ(app->stats.size(), 3u);
}

// A panel whose page loads only at its first show comes a second or more after the hotkey's press,
// and misses the figures sent as it appears.
TEST_F(OverlayThread, ThePanelsPageIsMadeReadyOnceAGameRunsAndOnlyThen)
{
    // No game: most runs never show the overlay, and its page costs memory.
    (void)run(10);
    EXPECT_TRUE(app->prepared.empty());

    // The game runs behind other windows, the panel not asked for: its page is made ready at the
    // figure pass that finds the game, before anything shows.
    start_client();
    other_in_front();
    EXPECT_EQ(run(5), Calls {});
    EXPECT_EQ(app->prepared, (Calls { "panel" }));

    // Once for the life of the program: it keeps the page.
    stop_client();
    (void)run(5);
    start_client();
    client_in_front({ 0, 0, 1000, 800 });
    overlay::panel_visible = true;
    (void)run(10);
    EXPECT_EQ(app->prepared, (Calls { "panel" }));
}

TEST_F(OverlayThread, APreviewedPanelWithoutTheGameShowsNoPingAndNoSession)
{
    overlay::latest_ping = 43;
    (void)run(5);
    EXPECT_TRUE(app->stats.empty());
    overlay::preview_panel = true;
    overlay::preview_until = static_cast<std::int64_t>(clock.unix_now()) + 10;
    (void)run(5);
    ASSERT_EQ(app->stats.size(), 2u); // at once, and at the fifth pass
    EXPECT_EQ(app->stats[1],
        R"(panel: {"cpu":0,"ramUsed":2048,"ramTotal":8192,"gpu":null,"gpuTemp":null,"ping":null,"pingDirect":false,)"
        R"("session":0,"fpsCap":null,"playing":false})");
}

TEST_F(OverlayThread, RestsWhileNothingCanShowAndWakesForTheClientOrAPreview)
{
    // Until its first figure pass has looked for the client the thread keeps passing.
    (void)run(4);
    EXPECT_FALSE(thread->at_rest());
    (void)run(1);
    EXPECT_TRUE(thread->at_rest());

    // At rest it only looks for the client now and then; the first pass after it is a figure
    // pass, which takes in the game at once.
    during_rest = [this] {
        if (rests.size() == 3)
            start_client();
    };
    thread->wait_after_pass();
    EXPECT_EQ(rests, std::vector<std::chrono::milliseconds>(3, overlay::REST_LOOK_INTERVAL));
    thread->pass();
    EXPECT_FALSE(thread->at_rest());

    // While the game runs in front the thread passes as before; behind other windows it waits
    // for the desktop instead (see below), and is not at rest.
    client_in_front({ 0, 0, 1000, 800 });
    EXPECT_EQ(run(1), (Calls { "crosshair at 400,300" }));
    rests.clear();
    thread->wait_after_pass();
    EXPECT_TRUE(rests.empty());
    other_in_front();
    (void)run(5);
    EXPECT_FALSE(thread->at_rest());
    thread->wait_after_pass();
    EXPECT_EQ(rests, (std::vector { overlay::STILL_LOOK_INTERVAL }));
    rests.clear();

    // The game ends: at rest once a figure pass has seen it.
    stop_client();
    (void)run(5);
    EXPECT_TRUE(thread->at_rest());
    // The panel never showed, so it was sent nothing.
    EXPECT_TRUE(app->stats.empty());

    // A preview asked for during the rest ends it, and the crosshair shows on the next pass.
    during_rest = [this] { ASSERT_TRUE(overlay::overlay_test(clock)); };
    thread->wait_after_pass();
    EXPECT_EQ(rests.size(), 1u);
    EXPECT_FALSE(thread->at_rest());
    EXPECT_EQ(run(1)[0], "crosshair at 860,440");
}

TEST_F(OverlayThread, WhileTheGameRunsUnseenItWaitsForTheDesktopAndLooksItselfEveryFewSeconds)
{
    using namespace std::chrono_literals;
    overlay::panel_visible = true;
    start_client();
    other_in_front();
    (void)run(5);
    EXPECT_TRUE(thread->still());

    // Nothing wakes it: one long wait, then a figure pass, which finds the game still running.
    rests.clear();
    thread->wait_after_pass();
    EXPECT_EQ(rests, (std::vector { overlay::STILL_LOOK_INTERVAL }));
    EXPECT_EQ(run(1), Calls {});
    EXPECT_TRUE(thread->still());
    EXPECT_TRUE(app->stats.empty());

    // A change of the desktop while the pass looked: no wait at all.
    rests.clear();
    thread->pass();
    thread->desktop_changed();
    thread->wait_after_pass();
    EXPECT_TRUE(rests.empty());

    // The game comes in front during the wait, which the desktop's change ends: both windows show
    // on the next pass, the panel with figures of now, and the thread passes as before.
    (void)run(2);
    rests.clear();
    woken_after = 600ms;
    during_rest = [this] { client_in_front({ 0, 0, 1000, 800 }); };
    auto const stats_before = app->stats.size();
    thread->wait_after_pass();
    EXPECT_EQ(rests.size(), 1u);
    EXPECT_EQ(run(1), (Calls { "crosshair at 400,300", "panel at 704,16" }));
    EXPECT_EQ(app->stats.size(), stats_before + 1);
    EXPECT_FALSE(thread->still());
    rests.clear();
    thread->wait_after_pass();
    EXPECT_TRUE(rests.empty());

    // Switched away and the game ends: the next look of its own finds it gone, and the thread rests.
    other_in_front();
    (void)run(5);
    EXPECT_TRUE(thread->still());
    during_rest = nullptr;
    woken_after.reset();
    auto const stats_shown = app->stats.size();
    stop_client();
    thread->wait_after_pass();
    (void)run(1);
    EXPECT_TRUE(thread->at_rest());
    EXPECT_EQ(app->stats.size(), stats_shown);
}

TEST(OverlayWake, AWakeEndsTheRestWhetherItComesBeforeOrDuringIt)
{
    using namespace std::chrono_literals;
    auto const timed_rest = [] {
        auto const began = std::chrono::steady_clock::now();
        overlay::rest_overlay(120s);
        return std::chrono::steady_clock::now() - began;
    };
    overlay::wake_overlay();
    EXPECT_LT(timed_rest(), 60s);
    std::thread waker([] { overlay::wake_overlay(); });
    EXPECT_LT(timed_rest(), 60s);
    waker.join();
    // A wake is used up by the rest it ended.
    auto const began = std::chrono::steady_clock::now();
    overlay::rest_overlay(50ms);
    EXPECT_GE(std::chrono::steady_clock::now() - began, 50ms);
}

} // namespace
