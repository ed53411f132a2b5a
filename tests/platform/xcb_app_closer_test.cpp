#include "platform/app_closer.h"

#include "platform/process_list.h"
#include "support/env_guard.h"
#include "support/named_children.h"
#include "support/shown_window.h"
#include "support/temp_dir.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>

// These tests make windows on the X display, so they run only under the Xvfb of their own CTest
// entry (VASK_TEST_XVFB set), never on a developer's desktop. The windows belong to children that
// ignore SIGTERM: only a close request ends them. Where a window manager is needed, the test plays
// it by setting the hints one would and taking the requests one would.
namespace {

using namespace std::chrono_literals;
using test::under_xvfb;

std::uint32_t id_of(pid_t pid)
{
    return static_cast<std::uint32_t>(pid);
}

TEST(XcbAppCloser, WithoutAWindowManagerEachWindowIsAskedAsItsCloseButtonWould)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    auto const quits = test::show_window(children, dir.path(), "editor", "quits");
    auto const namesake = test::show_window(children, dir.path(), "editor", "stays");
    auto const stays = test::show_window(children, dir.path(), "notes", "stays");
    auto const deaf = test::show_window(children, dir.path(), "clock", "deaf");
    test::NamedChildren windowless(dir / "windowless");
    std::filesystem::create_directories(dir / "windowless");
    pid_t const service = windowless.start("service");
    for (auto const* shown : { &quits, &namesake, &stays, &deaf })
        ASSERT_NE(shown->window, 0u);
    ASSERT_TRUE(test::listed_as(service, "service"));
    auto const& closer = platform::system_app_closer();

    // It ends on the request, SIGTERM left aside; its namesake is not asked.
    EXPECT_TRUE(closer.ask_to_close(id_of(quits.pid)));
    EXPECT_EQ(children.ending(quits.pid, 20s), 0);
    EXPECT_TRUE(closer.has_ended(id_of(quits.pid)));
    EXPECT_FALSE(namesake.asked(200ms));

    // Asked, it keeps its window open (asking to save, say) and runs on.
    EXPECT_TRUE(closer.ask_to_close(id_of(stays.pid)));
    EXPECT_TRUE(stays.asked(20s));
    EXPECT_EQ(children.ending(stays.pid, 0ms), std::nullopt);
    EXPECT_FALSE(closer.has_ended(id_of(stays.pid)));

    // A window that takes no close request would be ended by cutting its connection: never asked.
    EXPECT_FALSE(closer.ask_to_close(id_of(deaf.pid)));
    EXPECT_FALSE(deaf.asked(200ms));
    EXPECT_EQ(children.ending(deaf.pid, 0ms), std::nullopt);

    // Without a window there is nothing to ask, and nothing is forced.
    EXPECT_FALSE(closer.ask_to_close(id_of(service)));
    EXPECT_EQ(windowless.ending(service, 200ms), std::nullopt);
    EXPECT_FALSE(closer.has_ended(id_of(service)));
}

// The window manager that says it closes windows for others gets the request, for each window it
// lists of the process, a minimised one too; one that does not say so leaves the request to go to
// the window itself. A window it does not list is no window the desktop shows.
TEST(XcbAppCloser, AWindowManagerThatClosesWindowsIsAskedToCloseThem)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    auto const listed = test::show_window(children, dir.path(), "editor", "stays");
    auto const unlisted = test::show_window(children, dir.path(), "notes", "stays");
    ASSERT_NE(listed.window, 0u);
    ASSERT_NE(unlisted.window, 0u);

    test::XTestDisplay manager;
    auto const check = manager.window();
    auto const close_window = manager.atom("_NET_CLOSE_WINDOW");
    manager.set(manager.root(), "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, { check });
    manager.set(manager.root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, { listed.window });
    manager.unmap(listed.window); // minimised
    manager.select(manager.root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    auto const& closer = platform::system_app_closer();

    manager.set(manager.root(), "_NET_SUPPORTED", XCB_ATOM_ATOM,
        { manager.atom("_NET_CLIENT_LIST"), close_window, manager.atom("_NET_WM_PID") });
    (void)manager.client_messages();
    EXPECT_TRUE(closer.ask_to_close(id_of(listed.pid)));
    auto const messages = manager.client_messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].type, close_window);
    EXPECT_EQ(messages[0].window, listed.window);
    EXPECT_EQ(messages[0].format, 32);
    EXPECT_EQ(messages[0].data.data32[1], 2u) << "a request on the user's behalf";
    // The window manager decides how to close it: nothing went to the window itself.
    EXPECT_FALSE(listed.asked(200ms));
    EXPECT_FALSE(closer.ask_to_close(id_of(unlisted.pid)));

    manager.remove(manager.root(), "_NET_SUPPORTED");
    manager.sync();
    EXPECT_TRUE(closer.ask_to_close(id_of(listed.pid)));
    EXPECT_TRUE(listed.asked(20s));
    EXPECT_TRUE(manager.client_messages().empty());

    manager.select(manager.root(), 0);
    manager.remove(manager.root(), "_NET_SUPPORTING_WM_CHECK");
    manager.remove(manager.root(), "_NET_CLIENT_LIST");
    manager.clear();
}

// This program never asks itself to close, whatever its windows say, and 0 is no process.
TEST(XcbAppCloser, NeverAsksThisProgramToClose)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    test::XTestDisplay display;
    auto const own = display.window();
    display.set(own, "_NET_WM_PID", XCB_ATOM_CARDINAL, { platform::current_process_id() });
    display.set(own, "WM_PROTOCOLS", XCB_ATOM_ATOM, { display.atom("WM_DELETE_WINDOW") });
    display.map(own);
    display.sync();
    auto const& closer = platform::system_app_closer();
    EXPECT_FALSE(closer.ask_to_close(platform::current_process_id()));
    EXPECT_FALSE(closer.ask_to_close(0));
    EXPECT_TRUE(display.client_messages().empty());
    display.clear();
}

TEST(XcbAppCloser, WithoutADisplayNothingIsAsked)
{
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    pid_t const service = children.start("service");
    ASSERT_TRUE(test::listed_as(service, "service"));
    test::EnvGuard env;
    env.set("DISPLAY", ":9999");
    EXPECT_FALSE(platform::system_app_closer().ask_to_close(id_of(service)));
    EXPECT_EQ(children.ending(service, 100ms), std::nullopt);
}

// A process that has ended counts as ended before its parent collects it.
TEST(XcbAppCloser, AProcessHasEndedOnceItIsNoLongerRunning)
{
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    pid_t const child = children.start("service");
    ASSERT_TRUE(test::listed_as(child, "service"));
    auto const& closer = platform::system_app_closer();
    EXPECT_FALSE(closer.has_ended(id_of(child)));
    ASSERT_EQ(::kill(child, SIGKILL), 0);
    bool ended = false;
    for (int tries = 0; tries < 500 && !ended; ++tries) {
        ended = closer.has_ended(id_of(child));
        if (!ended)
            std::this_thread::sleep_for(10ms);
    }
    EXPECT_TRUE(ended);
    EXPECT_EQ(children.ending(child, 5s), SIGKILL);
    EXPECT_TRUE(closer.has_ended(id_of(child)));
}

} // namespace
