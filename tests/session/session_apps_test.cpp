#include "session/session_steps.h"

#include "core/clock.h"
#include "platform/desktop_entries.h"
#include "platform/process_list.h"
#include "platform/window_owners.h"
#include "support/env_guard.h"
#include "support/fake_display.h"
#include "support/fake_session_platform.h"
#include "support/named_children.h"
#include "support/shown_window.h"
#include "support/temp_dir.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <set>

namespace {

using namespace std::chrono_literals;

// The system's process list narrowed to the test's own children, so that no other program of the
// machine can be asked to close.
struct OnlyThese final : platform::ProcessList {
    std::set<std::uint32_t> pids;
    std::vector<platform::ProcessInfo> running() const override
    {
        auto all = platform::system_process_list().running();
        std::erase_if(all, [this](auto const& process) { return !pids.contains(process.pid); });
        return all;
    }
};

// On this machine, with windows on an Xvfb of the test's own (VASK_TEST_XVFB): of a runtime's two
// processes the one with a window is asked to close, as its close button would ask it, and ends;
// its windowless namesake is not asked. A program that keeps its window open when asked (to ask
// whether to save, say) runs on. The record names the one that closed, and only it.
TEST(SessionAppsOnThisComputer, ClosesTheWindowsThatTakeTheRequestAndRecordsWhatClosed)
{
    if (!test::under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::TempDir dir;
    test::EnvGuard env;
    env.set("APPDATA", (dir / "AppData").string());
    test::NamedChildren children(dir.path());
    auto const game = test::show_window(children, dir.path(), "java", "quits");
    auto const editor = test::show_window(children, dir.path(), "editor", "stays");
    ASSERT_NE(game.window, 0u);
    ASSERT_NE(editor.window, 0u);
    std::filesystem::create_directories(dir / "windowless");
    test::NamedChildren windowless(dir / "windowless");
    pid_t const service = windowless.start("java");
    ASSERT_TRUE(test::listed_as(game.pid, "java"));
    ASSERT_TRUE(test::listed_as(service, "java"));

    OnlyThese ours;
    ours.pids = { static_cast<std::uint32_t>(game.pid), static_cast<std::uint32_t>(editor.pid),
        static_cast<std::uint32_t>(service) };
    auto const menu = platform::desktop_entries_in({ dir / "applications" });
    test::FakePowerOverlay power;
    test::FakeDisplayModes displays;
    test::FakeColourDriver colour;
    session::SessionPlatform const system {
        .power = power,
        .apps = platform::system_app_closer(),
        .running_apps =
            [&] {
                return perf::AppSources { ours.running(), platform::current_user_id(), platform::current_process_id(),
                    platform::system_window_owners().owners(), menu->program_names() };
            },
        .displays = displays,
        .colour = colour,
    };
    core::Perf perf;
    perf.closeApps = { "java", "editor" };
    std::unique_lock<std::timed_mutex> colour_hold;
    auto const live = session::start_session(system, perf, colour_hold, core::system_clock());

    EXPECT_EQ(live.closedApps, (std::vector<session::ClosedApp> { { "java", static_cast<std::uint32_t>(game.pid) } }));
    EXPECT_EQ(session::read_live_session().closedApps, live.closedApps);
    EXPECT_EQ(children.ending(game.pid, 5s), 0);
    EXPECT_TRUE(editor.asked(0ms));
    EXPECT_EQ(children.ending(editor.pid, 0ms), std::nullopt);
    EXPECT_EQ(windowless.ending(service, 0ms), std::nullopt);
}

} // namespace
