#include "platform/desktop_windows.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <unistd.h>

// These tests make windows on the X display, so they run only under the Xvfb of their own CTest
// entry (VASK_TEST_XVFB set), never on a developer's desktop. Without a window manager, the test
// itself sets the hints a window manager would.
namespace {

using test::under_xvfb;

class Display {
public:
    Display()
    {
        m_connection = xcb_connect(nullptr, nullptr);
        m_screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
    }
    ~Display() { xcb_disconnect(m_connection); }

    xcb_window_t root() const { return m_screen->root; }

    xcb_atom_t atom(char const* name)
    {
        auto* reply = xcb_intern_atom_reply(m_connection,
            xcb_intern_atom(m_connection, 0, static_cast<std::uint16_t>(std::strlen(name)), name), nullptr);
        auto const atom = reply->atom;
        std::free(reply);
        return atom;
    }

    xcb_window_t window(std::int16_t x, std::int16_t y, std::uint16_t width, std::uint16_t height, std::uint16_t border)
    {
        auto const id = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, id, root(), x, y, width, height, border,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, m_screen->root_visual, 0, nullptr);
        return id;
    }

    void set_cardinal(xcb_window_t window, char const* property, xcb_atom_t type, std::uint32_t value)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom(property), type, 32, 1, &value);
    }

    void map(xcb_window_t window) { xcb_map_window(m_connection, window); }
    void move(xcb_window_t window, std::uint32_t x)
    {
        std::uint32_t const values[] = { x, 0 };
        xcb_configure_window(m_connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    }
    void unmap(xcb_window_t window) { xcb_unmap_window(m_connection, window); }
    void destroy(xcb_window_t window) { xcb_destroy_window(m_connection, window); }

    // Waits until the server has done everything asked so far.
    void sync() { std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr)); }

private:
    xcb_connection_t* m_connection = nullptr;
    xcb_screen_t* m_screen = nullptr;
};

TEST(XcbDesktopWindows, FollowsTheActiveWindowItsOwnerAndItsPlace)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    Display display;
    auto desktop = platform::open_desktop_windows();
    auto const game = display.window(101, 57, 801, 603, 0);
    display.set_cardinal(game, "_NET_WM_PID", XCB_ATOM_CARDINAL, static_cast<std::uint32_t>(::getpid()));
    display.map(game);
    display.set_cardinal(display.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, game);
    display.sync();

    auto front = desktop->foreground();
    ASSERT_TRUE(front);
    EXPECT_EQ(front->id, game);
    EXPECT_EQ(front->pid, static_cast<std::uint32_t>(::getpid()));
    EXPECT_EQ(front->client_area, (platform::ScreenRect { 101, 57, 801, 603 }));

    // Minimised: still in front for the window manager, but no place on the screen.
    display.unmap(game);
    display.sync();
    front = desktop->foreground();
    ASSERT_TRUE(front);
    EXPECT_FALSE(front->client_area);

    // A window that names no owner, then one that is gone, then none at all.
    auto const plain = display.window(0, 0, 10, 10, 0);
    display.map(plain);
    display.set_cardinal(display.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, plain);
    display.sync();
    front = desktop->foreground();
    ASSERT_TRUE(front);
    EXPECT_FALSE(front->pid);
    EXPECT_TRUE(front->client_area);

    display.destroy(plain);
    display.sync();
    front = desktop->foreground();
    ASSERT_TRUE(front);
    EXPECT_FALSE(front->pid);
    EXPECT_FALSE(front->client_area);

    display.set_cardinal(display.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, XCB_WINDOW_NONE);
    display.sync();
    EXPECT_FALSE(desktop->foreground());
    display.destroy(game);
    display.sync();
}

// What the desktop's watcher reported, shared with its thread, which may outlive a failed test.
struct Changes {
    std::mutex mutex;
    std::condition_variable signal;
    int count = 0;
    bool go_on = true;

    bool add()
    {
        std::lock_guard const lock(mutex);
        ++count;
        signal.notify_all();
        return go_on;
    }
    // The count once it has passed `seen`, or `seen` when nothing came within a while.
    int after(int seen)
    {
        std::unique_lock lock(mutex);
        signal.wait_for(lock, std::chrono::seconds(5), [&] { return count > seen; });
        return count;
    }
};

TEST(XcbDesktopWindows, TheWatcherReportsChangesOfTheActiveWindowAndOfItsPlaceOnly)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    Display display;
    auto const game = display.window(0, 0, 300, 200, 0);
    auto const other = display.window(0, 0, 300, 200, 0);
    display.map(game);
    display.map(other);
    display.sync();
    auto const changes = std::make_shared<Changes>();
    std::thread watcher([changes] { platform::watch_desktop([changes] { return changes->add(); }); });

    // The watcher listens once it has connected; until then the changes are not its to see.
    int seen = 0;
    for (int attempt = 0; attempt < 50 && seen == 0; ++attempt) {
        display.set_cardinal(display.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, game);
        display.sync();
        std::unique_lock lock(changes->mutex);
        changes->signal.wait_for(lock, std::chrono::milliseconds(100), [&] { return changes->count > 0; });
        seen = changes->count;
    }
    ASSERT_GT(seen, 0);
    // Let changes of the attempts above arrive before counting.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    {
        std::lock_guard const lock(changes->mutex);
        seen = changes->count;
    }

    // The server handles requests in order: once the active window's move is reported, the other
    // window's move before it would have been too.
    display.move(other, 40);
    display.move(game, 40);
    display.sync();
    EXPECT_EQ(changes->after(seen), seen + 1);
    seen += 1;

    display.set_cardinal(display.root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW, other);
    display.sync();
    EXPECT_EQ(changes->after(seen), seen + 1);
    seen += 1;
    display.move(game, 80);
    display.unmap(other);
    display.sync();
    EXPECT_EQ(changes->after(seen), seen + 1);
    seen += 1;

    {
        std::lock_guard const lock(changes->mutex);
        changes->go_on = false;
    }
    display.map(other);
    display.sync();
    watcher.join();
    display.destroy(game);
    display.destroy(other);
    display.sync();
}

TEST(XcbDesktopWindows, MeasuresWindowsAndTheScreen)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    Display display;
    auto desktop = platform::open_desktop_windows();
    auto const window = display.window(5, 5, 199, 201, 2);
    display.sync();
    EXPECT_EQ(desktop->window_size(window), (platform::ScreenRect { 0, 0, 203, 205 }));
    display.destroy(window);
    display.sync();
    EXPECT_FALSE(desktop->window_size(window));
    EXPECT_FALSE(desktop->window_size(0));
    // The Xvfb of the CTest entry: one 1920 by 1080 screen.
    EXPECT_EQ(desktop->primary_screen(), (platform::ScreenRect { 0, 0, 1920, 1080 }));
}

} // namespace
