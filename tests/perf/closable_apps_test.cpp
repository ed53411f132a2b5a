#include "perf/closable_apps.h"

#include "platform/desktop_entries.h"
#include "support/named_children.h"
#include "support/temp_dir.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::uint32_t ME = 1000;
constexpr std::uint32_t SELF = 50;

// A Linux desktop as the process list, the window manager and the application menu show it: the
// game under Wine beside Wine's own services, native programs with and without windows, the
// desktop's own parts, this program and its session watcher.
perf::AppSources desktop()
{
    perf::AppSources sources;
    sources.user = ME;
    sources.self = SELF;
    sources.processes = {
        { 1, "systemd", 0 },
        { 10, "firefox-esr", ME }, // a window
        { 11, "Discord", ME }, // in the tray: no window, but a menu entry
        { 12, "discord", ME }, // differs only in case: the first listed spelling stays
        { 13, "pipewire", ME }, // a daemon: neither
        { 14, "bash", ME }, // a shell: neither
        { 15, "xfce4-panel", ME }, // draws a dock: the desktop's own, though in the menu
        { 16, "xfwm4", ME }, // the window manager
        { 20, "wineserver", ME }, // Wine's own, with or without windows
        { 21, "services.exe", ME },
        { 22, "winedevice.exe", ME },
        { 23, "plugplay.exe", ME },
        { 24, "explorer.exe", ME }, // Wine's desktop and tray window
        { 25, "rpcss.exe", ME },
        { 26, "svchost.exe", ME },
        { 27, "winedbg.exe", ME },
        { 30, "RobloxPlayerBeta.exe", ME }, // the game client, with its window
        { 31, "RobloxCrashHandler.exe", ME },
        { 32, "obs64.exe", ME }, // a Windows program under Wine, with a window
        { 33, "tray-only.exe", ME }, // a Windows program with neither
        { 34, "Notepad++.EXE", ME }, // in the menu through Wine's entry (its window class)
        { 40, "obs", 1001 }, // another user's, with a window on their display
        { SELF, "vask", ME }, // this program
        { 51, "vask", ME }, // its session watcher
        { 52, "MsEdgeWebView2.exe", ME },
    };
    sources.windows.programs = { 10, 15, 24, 30, 32, 40, SELF, 27 };
    sources.windows.desktop = { 15, 16 };
    sources.menu_programs = { "discord", "xfce4-panel", "xfwm4", "notepad++.exe", "vask", "bash-completion" };
    return sources;
}

TEST(ClosableApps, OffersTheUsersOwnProgramsWithAWindowOrAMenuEntryOnceEach)
{
    EXPECT_EQ(perf::closable_apps(desktop()),
        (std::vector<std::string> { "Discord", "firefox-esr", "Notepad++.EXE", "obs64.exe" }));
}

TEST(ClosableApps, NeverOffersWhatMustKeepRunning)
{
    struct Case {
        char const* why;
        perf::AppSources sources;
    };
    auto const only = [](platform::ProcessInfo process, bool window, bool menu) {
        perf::AppSources sources;
        sources.user = ME;
        sources.self = SELF;
        sources.processes = { process, { SELF, "vask", ME } };
        if (window)
            sources.windows.programs = { process.pid };
        if (menu)
            sources.menu_programs = { "whatever" };
        return sources;
    };
    Case const cases[] = {
        { "Wine's tray and desktop", only({ 2, "EXPLORER.EXE", ME }, true, false) },
        { "Wine's device host", only({ 2, "winedevice.exe", ME }, true, false) },
        { "Wine's server", only({ 2, "wineserver64", ME }, true, false) },
        { "the game client", only({ 2, "robloxplayerbeta.exe", ME }, true, false) },
        { "another user's program", only({ 2, "firefox-esr", ME + 1 }, true, false) },
        { "a process with neither a window nor an entry", only({ 2, "firefox-esr", ME }, false, true) },
        { "another copy of this program", only({ 2, "VASK", ME }, true, false) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(perf::closable_apps(c.sources), std::vector<std::string> {});
    }
}

// A menu entry that starts "java -jar game.jar" or "python3 tool.py" names the runtime, which also
// runs every background program of that language: a runtime without a window of its own is never
// offered, whatever the menu holds; with one, it is.
TEST(ClosableApps, OffersARuntimeOrInterpreterOnlyForAWindow)
{
    perf::AppSources sources;
    sources.user = ME;
    sources.self = SELF;
    sources.processes = {
        { 2, "java", ME },
        { 3, "python3", ME },
        { 4, "python3.11", ME },
        { 5, "node", ME },
        { 6, "mono", ME },
        { 7, "perl", ME },
        { 8, "ruby3.1", ME },
        { 9, "javaw.exe", ME },
        { 10, "bash", ME },
        { 11, "javagame", ME }, // a program of its own that merely starts with a runtime's name
        { SELF, "vask", ME },
    };
    sources.menu_programs = { "java", "python3", "python3.11", "node", "mono", "perl", "ruby3.1", "javaw.exe", "bash", "javagame" };
    EXPECT_EQ(perf::closable_apps(sources), std::vector<std::string> { "javagame" });

    sources.windows.programs = { 2 };
    EXPECT_EQ(perf::closable_apps(sources), (std::vector<std::string> { "java", "javagame" }));
}

// Closing at a session start ends what the name was offered for: a runtime's windowed program and
// not its background namesakes, a menu program whole, and never what the offer leaves out.
TEST(ClosableApps, ANameStandsOnlyForTheProcessesItIsOfferedFor)
{
    auto sources = desktop();
    sources.processes.push_back({ 60, "java", ME }); // a game's window
    sources.processes.push_back({ 61, "java", ME }); // a background service
    sources.processes.push_back({ 62, "java", ME + 1 }); // another user's, with a window
    sources.processes.push_back({ 63, "python3", ME }); // a tool in the tray
    sources.windows.programs.insert({ 60, 62 });
    sources.menu_programs.insert({ "java", "python3" });
    struct Case {
        char const* name;
        std::vector<std::uint32_t> pids;
    };
    Case const cases[] = {
        { "java", { 60 } },
        { "JAVA", { 60 } },
        { "python3", {} },
        { "discord", { 11, 12 } }, // in the tray through its menu entry: the program itself
        { "firefox-esr", { 10 } },
        { "pipewire", {} },
        { "xfce4-panel", {} },
        { "RobloxPlayerBeta.exe", {} },
        { "winedevice.exe", {} },
        { "vask", {} },
        { "obs", {} },
        { "", {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::uint32_t> pids;
        for (auto const& process : perf::processes_to_close(sources, c.name))
            pids.push_back(process.pid);
        EXPECT_EQ(pids, c.pids);
    }
}

// This machine's own processes and the windows of an Xvfb of the test's own (VASK_TEST_XVFB).
TEST(ClosableAppsOnThisComputer, OffersAProgramWithAWindowAndNotWinesServiceOrADaemon)
{
    if (!std::getenv("VASK_TEST_XVFB") || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    pid_t const editor = children.start("VaskTestEditor");
    pid_t const service = children.start("winedevice.exe");
    pid_t const daemon = children.start("VaskTestDaemon");
    ASSERT_TRUE(test::listed_as(editor, "VaskTestEditor"));
    ASSERT_TRUE(test::listed_as(service, "winedevice.exe"));
    ASSERT_TRUE(test::listed_as(daemon, "VaskTestDaemon"));
    test::XTestDisplay display;
    for (pid_t const pid : { editor, service }) {
        auto const window = display.window();
        display.set(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, { static_cast<std::uint32_t>(pid) });
        display.map(window);
    }
    display.sync();

    auto const apps = perf::closable_apps({ platform::system_process_list().running(), platform::current_user_id(),
        platform::current_process_id(), platform::system_window_owners().owners(),
        platform::desktop_entries_in({ dir / "applications" })->program_names() });
    auto const offered = [&](char const* name) { return std::find(apps.begin(), apps.end(), name) != apps.end(); };
    EXPECT_TRUE(offered("VaskTestEditor"));
    EXPECT_FALSE(offered("winedevice.exe"));
    EXPECT_FALSE(offered("VaskTestDaemon"));
    display.clear();
}

TEST(ClosableApps, NoProcessesGiveAnEmptyList)
{
    EXPECT_TRUE(perf::closable_apps({}).empty());
}

} // namespace
