#include "platform/display_modes.h"

#include "support/env_guard.h"
#include "support/randr_modes.h"
#include "support/x_test_display.h"

#include <gtest/gtest.h>

#include <xcb/randr.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

// The display tests change the modes of the X display, so they run only under the Xvfb of their
// own CTest entry (VASK_TEST_XVFB set), never on a developer's desktop.
namespace {

using platform::DisplayMode;

using test::under_xvfb;

// One switch on a session of its own, as a game session makes it: the mode from before when the
// switch changed the mode, none when it changed nothing.
std::optional<platform::OutputMode> switch_to(DisplayMode const& mode)
{
    auto session = platform::system_display_modes().open();
    if (!session)
        return std::nullopt;
    auto const before = session->current_exact();
    if (!session->switch_to(mode))
        return std::nullopt;
    return before;
}

// Adds a mode to the virtual screen's one output, as a monitor would offer it.
void add_mode(std::uint16_t width, std::uint16_t height, std::uint32_t dot_clock, std::uint16_t htotal,
    std::uint16_t vtotal, std::uint32_t flags = 0)
{
    auto added = test::add_display_mode(width, height, dot_clock, htotal, vtotal, flags);
    ASSERT_TRUE(added) << added.error();
}

TEST(RandrDisplayModes, ListsSwitchesAndRestoresTheMainDisplaysModes)
{
    if (!under_xvfb())
        GTEST_SKIP() << "runs under its own Xvfb (ctest -R x11.display_modes)";
    auto const& display = platform::system_display_modes();
    // The virtual screen starts with one mode, which states no timings.
    DisplayMode const start { 1920, 1080, 0, 32 };
    ASSERT_EQ(display.current(), start);

    add_mode(1280, 720, 74'250'000, 1650, 750);                                    // 60 Hz
    add_mode(1920, 1080, 74'250'000, 2200, 1125, XCB_RANDR_MODE_FLAG_INTERLACE);  // 60 Hz, interlaced
    add_mode(1024, 768, 78'750'000, 1312, 800);                                    // 75 Hz
    add_mode(640, 480, 25'175'000, 800, 525, XCB_RANDR_MODE_FLAG_DOUBLE_SCAN);    // about 30 Hz
    auto const offered = display.offered();
    EXPECT_EQ(offered,
        (std::vector<DisplayMode> {
            start, { 1280, 720, 60, 32 }, { 1920, 1080, 60, 32 }, { 1024, 768, 75, 32 }, { 640, 480, 30, 32 } }));

    ASSERT_TRUE(switch_to({ 1280, 720, 60, 32 }));
    EXPECT_EQ(display.current(), (DisplayMode { 1280, 720, 60, 32 }));
    EXPECT_FALSE(switch_to({ 1280, 720, 75, 32 }));
    EXPECT_EQ(display.current(), (DisplayMode { 1280, 720, 60, 32 }));

    display.restore_stored();
    EXPECT_EQ(display.current(), start);
}

TEST(RandrDisplayModes, PutsEachOutputBackIntoExactlyTheModeItHad)
{
    if (!under_xvfb())
        GTEST_SKIP() << "runs under its own Xvfb (ctest -R x11.display_modes)";
    auto const& display = platform::system_display_modes();
    // Two modes that round to the same size and rate: only the fraction of a hertz tells them apart.
    add_mode(1280, 720, 74'176'000, 1650, 750); // 59.94 Hz
    add_mode(1280, 720, 74'250'000, 1650, 750); // 60 Hz (the other test may have added it already)
    add_mode(1024, 768, 65'000'000, 1344, 806); // 60.004 Hz
    DisplayMode const session { 1024, 768, 60, 32 };

    auto const first = display.offered().front();
    auto const start = switch_to(session);
    ASSERT_TRUE(start);
    std::string const output = start->output;
    EXPECT_FALSE(output.empty());

    // The player's mode is not the output's first one, and is the 59.94 Hz one of its size.
    platform::OutputMode const players { output, 1280, 720, 59'940, false };
    display.restore({ players });
    EXPECT_EQ(display.current(), (DisplayMode { 1280, 720, 60, 32 }));
    auto const before = switch_to(session);
    ASSERT_TRUE(before);
    EXPECT_EQ(*before, players);
    EXPECT_EQ(display.current(), session);
    // In force already: nothing changes, so there is nothing to put back.
    EXPECT_FALSE(switch_to(session));

    display.restore({ *before });
    EXPECT_EQ(switch_to(session), players);

    // An output that is not there changes nothing; a mode its output no longer offers gives the
    // output's preferred (first) mode.
    display.restore({ { "HDMI-9", 1280, 720, 59'940, false } });
    EXPECT_EQ(display.current(), session);
    display.restore({ { output, 1280, 720, 50'000, false } });
    EXPECT_EQ(display.current(), first);
}

TEST(RandrDisplayModes, WithoutADisplayThereAreNoModes)
{
    test::EnvGuard env;
    env.set("DISPLAY", ":9999");
    auto const& display = platform::system_display_modes();
    EXPECT_EQ(display.current(), std::nullopt);
    EXPECT_TRUE(display.offered().empty());
    EXPECT_FALSE(display.open());
    EXPECT_FALSE(switch_to({ 1920, 1080, 60, 32 }));
    display.restore_stored();
}

} // namespace
