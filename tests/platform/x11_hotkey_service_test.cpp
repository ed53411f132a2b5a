/*
 * Drives the hotkey service against a real X server: xdotool sends key strokes, the service calls
 * its handler, and a recorder collects the events for the test to wait on. Further tests let two
 * services compete for one key, and let several threads cause X errors at once while another
 * display has its own error handler. The last test needs the opposite setting and runs only where
 * DISPLAY is not set.
 */
#include "platform/hotkey_service.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// These tests grab keys on the X display, so they run only under the Xvfb of their own CTest entry
// (VASK_TEST_XVFB set), never on a developer's desktop.
namespace {

// Collects events under a lock, since the handler may run on another thread than the test. The
// handler keeps a pointer to this object, so a recorder is declared before its service and
// destroyed after it.
struct Recorder {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<std::string, platform::HotkeyState>> events;

    platform::HotkeyService::Handler handler()
    {
        return [this](platform::Hotkey const& hotkey, platform::HotkeyState state) {
            std::scoped_lock lock(mutex);
            events.emplace_back(platform::hotkey_text(hotkey), state);
            changed.notify_all();
        };
    }

    // Waits for the running total since the recorder was made, not for new events, so a second
    // press and release is awaited with 4. It gives false after five seconds instead of hanging
    // the test.
    bool wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    }
};

using test::under_xvfb;

// A failed ASSERT returns from this helper only; the calling test is marked as failed but goes on.
void xdotool(std::string const& args)
{
    ASSERT_EQ(std::system(("xdotool " + args).c_str()), 0) << args;
}

TEST(X11HotkeyService, CallsTheHandlerForPressAndRelease)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    Recorder recorder;
    auto service = platform::make_hotkey_service(recorder.handler());
    auto hotkey = *platform::parse_hotkey("Ctrl+Alt+K");
    auto registered = service->register_hotkey(hotkey);
    ASSERT_TRUE(registered.has_value()) << registered.error();
    EXPECT_TRUE(service->is_registered(hotkey));
    xdotool("key ctrl+alt+k");
    // One key stroke gives two events, a press and a release.
    ASSERT_TRUE(recorder.wait_for(2));
    EXPECT_EQ(recorder.events[0], std::make_pair(std::string("Ctrl+Alt+KeyK"), platform::HotkeyState::Pressed));
    EXPECT_EQ(recorder.events[1], std::make_pair(std::string("Ctrl+Alt+KeyK"), platform::HotkeyState::Released));

    // With NumLock on the grab still holds.
    xdotool("key Num_Lock");
    // X counts NumLock as a modifier and matches a grab's modifiers exactly, so a grab for
    // Ctrl+Alt alone would miss this stroke.
    xdotool("key ctrl+alt+k");
    // NumLock is a toggle kept by the server, so it is switched back for whatever runs next.
    xdotool("key Num_Lock");
    ASSERT_TRUE(recorder.wait_for(4));
    EXPECT_EQ(recorder.events[2].second, platform::HotkeyState::Pressed);

    // Other keys and other modifiers do not fire it.
    xdotool("key ctrl+k alt+k ctrl+shift+alt+k");
    // No event is expected, so there is nothing to wait for; the pause gives a wrong one time to
    // arrive.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    std::scoped_lock lock(recorder.mutex);
    EXPECT_EQ(recorder.events.size(), 4u);
}

TEST(X11HotkeyService, RefusesAHotkeyAnotherClientHolds)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    Recorder first_events, second_events;
    auto first = platform::make_hotkey_service(first_events.handler());
    auto second = platform::make_hotkey_service(second_events.handler());
    auto hotkey = *platform::parse_hotkey("Ctrl+Alt+J");
    auto registered = first->register_hotkey(hotkey);
    ASSERT_TRUE(registered.has_value()) << registered.error();
    // Two services in one process still conflict here, and the refusal must leave the second
    // without the key until the first lets it go.
    auto refused = second->register_hotkey(hotkey);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The hotkey Ctrl+Alt+KeyJ is already taken by another program.");
    EXPECT_FALSE(second->is_registered(hotkey));

    first->unregister_hotkey(hotkey);
    EXPECT_FALSE(first->is_registered(hotkey));
    EXPECT_TRUE(second->register_hotkey(hotkey).has_value());
}

std::atomic<int> g_other_display_errors { 0 };
Display* g_other_display = nullptr;

// Xlib has one error handler for the whole process, so errors of other displays can arrive here
// too; the check keeps them out of the count.
int count_other_display_errors(Display* display, XErrorEvent*)
{
    if (display == g_other_display)
        ++g_other_display_errors;
    return 0;
}

TEST(X11HotkeyService, RegistrationsOnManyThreadsKeepEveryErrorWhereItBelongs)
{
    if (!under_xvfb())
        GTEST_SKIP() << "needs the Xvfb of the x11 CTest entry";
    // Another part of the program (GDK on the main thread) with a display and an error handler of
    // its own, installed before the hotkey services exist.
    g_other_display = XOpenDisplay(nullptr);
    ASSERT_NE(g_other_display, nullptr);
    auto const before = XSetErrorHandler(count_other_display_errors);
    Recorder holder_events, first_events, second_events;
    auto holder = platform::make_hotkey_service(holder_events.handler());
    auto taken = *platform::parse_hotkey("Ctrl+Alt+J");
    ASSERT_TRUE(holder->register_hotkey(taken).has_value());
    auto first = platform::make_hotkey_service(first_events.handler());
    auto second = platform::make_hotkey_service(second_events.handler());

    // Each service has taken over the error handler once before the threads start.
    ASSERT_FALSE(first->register_hotkey(taken).has_value());
    ASSERT_FALSE(second->register_hotkey(taken).has_value());

    // In each round a service must get its own key and be refused the one the holder has. An error
    // credited to the wrong service would show as a false refusal or a false success. K and L
    // differ, so the two threads never compete with each other.
    constexpr int rounds = 60;
    std::atomic<int> wrong { 0 };
    auto register_repeatedly = [&](platform::HotkeyService& service, char const* text) {
        auto own = *platform::parse_hotkey(text);
        for (int i = 0; i < rounds; ++i) {
            if (!service.register_hotkey(own).has_value() || service.register_hotkey(taken).has_value())
                ++wrong;
            service.unregister_hotkey(own);
        }
    };
    std::thread one(register_repeatedly, std::ref(*first), "Ctrl+Alt+K");
    std::thread two(register_repeatedly, std::ref(*second), "Ctrl+Alt+L");
    std::thread errors([] {
        for (int i = 0; i < rounds; ++i) {
            XMapWindow(g_other_display, 0x7fffff0); // no such window: a BadWindow error
            // Requests are buffered and errors come back later; XSync waits until the server has
            // answered, so each round's error is handled before the next begins.
            XSync(g_other_display, False);
        }
    });
    one.join();
    two.join();
    errors.join();
    EXPECT_EQ(wrong, 0);
    // Exactly 60: fewer would mean an error of this display was swallowed elsewhere.
    EXPECT_EQ(g_other_display_errors, rounds);

    // The services go before the earlier handler is put back, and the display is closed last.
    first.reset();
    second.reset();
    holder.reset();
    XSetErrorHandler(before);
    XCloseDisplay(g_other_display);
}

TEST(X11HotkeyService, WithoutADisplayEveryRegistrationIsRefused)
{
    if (std::getenv("DISPLAY"))
        GTEST_SKIP() << "a display is present";
    auto service = platform::make_hotkey_service([](platform::Hotkey const&, platform::HotkeyState) {});
    auto refused = service->register_hotkey(*platform::parse_hotkey("Ctrl+Shift+B"));
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The hotkey Ctrl+Shift+KeyB cannot be registered without a display.");
}

} // namespace
