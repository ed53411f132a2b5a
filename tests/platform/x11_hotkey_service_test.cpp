#include "platform/hotkey_service.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

// These tests grab keys on the X display, so they run only under the Xvfb of their own CTest entry
// (VASK_TEST_XVFB set), never on a developer's desktop.
namespace {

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

    bool wait_for(std::size_t count)
    {
        std::unique_lock lock(mutex);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return events.size() >= count; });
    }
};

bool under_xvfb()
{
    return std::getenv("VASK_TEST_XVFB") && std::getenv("DISPLAY");
}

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
    ASSERT_TRUE(recorder.wait_for(2));
    EXPECT_EQ(recorder.events[0], std::make_pair(std::string("Ctrl+Alt+KeyK"), platform::HotkeyState::Pressed));
    EXPECT_EQ(recorder.events[1], std::make_pair(std::string("Ctrl+Alt+KeyK"), platform::HotkeyState::Released));

    // With NumLock on the grab still holds.
    xdotool("key Num_Lock");
    xdotool("key ctrl+alt+k");
    xdotool("key Num_Lock");
    ASSERT_TRUE(recorder.wait_for(4));
    EXPECT_EQ(recorder.events[2].second, platform::HotkeyState::Pressed);

    // Other keys and other modifiers do not fire it.
    xdotool("key ctrl+k alt+k ctrl+shift+alt+k");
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
    auto refused = second->register_hotkey(hotkey);
    ASSERT_FALSE(refused.has_value());
    EXPECT_EQ(refused.error(), "The hotkey Ctrl+Alt+KeyJ is already taken by another program.");
    EXPECT_FALSE(second->is_registered(hotkey));

    first->unregister_hotkey(hotkey);
    EXPECT_FALSE(first->is_registered(hotkey));
    EXPECT_TRUE(second->register_hotkey(hotkey).has_value());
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
