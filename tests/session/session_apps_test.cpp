#include "session/session_steps.h"

#include "platform/desktop_entries.h"
#include "platform/process_list.h"
#include "platform/window_owners.h"
#include "support/env_guard.h"
#include "support/fake_display.h"
#include "support/fake_session_platform.h"
#include "support/named_children.h"
#include "support/temp_dir.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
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

// Two processes of a runtime's name on this machine, one with a window on an Xvfb of the test's
// own (VASK_TEST_XVFB): the session start ends that one alone and its record says so.
TEST(SessionAppsOnThisComputer, EndsOnlyTheProcessWithAWindowAndRecordsIt)
{
    if (!test::under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::TempDir dir;
    test::EnvGuard env;
    env.set("APPDATA", (dir / "AppData").string());
    test::NamedChildren children(dir.path());
    pid_t const game = children.start("java");
    pid_t const service = children.start("java");
    ASSERT_TRUE(test::listed_as(game, "java"));
    ASSERT_TRUE(test::listed_as(service, "java"));
    test::XTestDisplay display;
    auto const window = display.window();
    display.set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, { static_cast<std::uint32_t>(game) });
    display.map(window);
    display.sync();

    OnlyThese ours;
    ours.pids = { static_cast<std::uint32_t>(game), static_cast<std::uint32_t>(service) };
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
    perf.closeApps = { "java" };
    std::unique_lock<std::timed_mutex> colour_hold;
    auto const live = session::start_session(system, perf, colour_hold);

    EXPECT_EQ(live.closedApps, (std::vector<session::ClosedApp> { { "java", static_cast<std::uint32_t>(game) } }));
    EXPECT_EQ(session::read_live_session().closedApps, live.closedApps);
    EXPECT_EQ(children.ending(game, 5s), SIGTERM);
    EXPECT_EQ(children.ending(service, 200ms), std::nullopt);
    display.clear();
}

} // namespace
