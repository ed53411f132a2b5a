#include "platform/window_owners.h"

#include "support/env_guard.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

// These tests make windows on the X display, so they run only under the Xvfb of their own CTest
// entry (VASK_TEST_XVFB set), never on a developer's desktop. The test plays the window manager
// itself where one is needed, by setting the hints one would.
namespace {

using test::under_xvfb;

using Pids = std::set<std::uint32_t>;

TEST(XcbWindowOwners, WithoutAWindowManagerTheShownTopLevelWindowsCount)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::XTestDisplay display;
    auto const shown = display.window();
    display.set(shown, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 4001 });
    display.map(shown);
    auto const hidden = display.window(); // a program's unmapped helper window
    display.set(hidden, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 4002 });
    auto const menu = display.window(true);
    display.set(menu, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 4003 });
    display.map(menu);
    display.map(display.window()); // names no process
    display.sync();

    auto const owners = platform::system_window_owners().owners();
    EXPECT_EQ(owners.programs, Pids { 4001 });
    EXPECT_TRUE(owners.desktop.empty());
    display.clear();
}

TEST(XcbWindowOwners, AWindowManagersListSaysWhichWindowsDrawTheDesktop)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::XTestDisplay display;
    auto const check = display.window();
    display.set(check, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 5000 });
    auto const editor = display.window();
    display.set(editor, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 5001 });
    display.set(editor, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, { display.atom("_NET_WM_WINDOW_TYPE_NORMAL") });
    auto const minimised = display.window(); // listed though not shown
    display.set(minimised, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 5002 });
    auto const panel = display.window();
    display.set(panel, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 5003 });
    display.set(panel, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, { display.atom("_NET_WM_WINDOW_TYPE_DOCK") });
    auto const background = display.window();
    display.set(background, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 5004 });
    display.set(background, "_NET_WM_WINDOW_TYPE", XCB_ATOM_ATOM, { display.atom("_NET_WM_WINDOW_TYPE_DESKTOP") });
    auto const unlisted = display.window(); // shown but not managed: the list is what counts
    display.set(unlisted, "_NET_WM_PID", XCB_ATOM_CARDINAL, { 5005 });
    display.map(unlisted);
    display.map(editor);
    display.set(display.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
    display.set(display.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, { editor, minimised, panel, background });
    display.sync();

    auto const owners = platform::system_window_owners().owners();
    EXPECT_EQ(owners.programs, (Pids { 5001, 5002 }));
    EXPECT_EQ(owners.desktop, (Pids { 5000, 5003, 5004 }));

    display.remove(display.root(), "_NET_SUPPORTING_WM_CHECK");
    display.remove(display.root(), "_NET_CLIENT_LIST");
    display.clear();
}

TEST(XcbWindowOwners, WithoutADisplayNobodyOwnsAWindow)
{
    test::EnvGuard env;
    env.set("DISPLAY", ":9999");
    auto const owners = platform::system_window_owners().owners();
    EXPECT_TRUE(owners.programs.empty());
    EXPECT_TRUE(owners.desktop.empty());
}

} // namespace
