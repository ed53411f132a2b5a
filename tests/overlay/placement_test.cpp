/*
 * Checks the decision, made anew for each pass, of where the crosshair and the panel go or whether
 * they hide. A test fills a PlacementInput with what is in front and what is switched on, and
 * gives it to place_overlay along with the game's last known rectangle. The answer holds one
 * action for each window and the rectangle to remember, so the caller carries that state from one
 * call to the next.
 */
#include "overlay/placement.h"

#include <gtest/gtest.h>

namespace {

using overlay::GameRect;
using overlay::WindowAction;
using platform::ScreenRect;
using Kind = WindowAction::Kind;

// Hiding is for a window that exists but must not show, leaving alone for one whose size is
// unknown. Neither has a place, so the coordinates are zero.
constexpr WindowAction HIDE { Kind::Hide, 0, 0 };
constexpr WindowAction LEAVE { Kind::Leave, 0, 0 };

WindowAction show(std::int32_t x, std::int32_t y)
{
    return { Kind::Show, x, y };
}

// The crosshair is on and the panel off, with nothing in front and no preview. The crosshair's odd
// sizes make the rounding of halves visible: between 0 and 1000 it lands at (1000 - 199) / 2 =
// 400.5, cut to 400.
overlay::PlacementInput base()
{
    overlay::PlacementInput in;
    in.crosshair_enabled = true;
    in.crosshair_size = ScreenRect { 0, 0, 199, 201 };
    in.panel_size = ScreenRect { 0, 0, 280, 420 };
    return in;
}

TEST(Placement, FollowsTheGameClientAndHidesForOtherWindows)
{
    std::optional<GameRect> const kept = GameRect { 0, 0, 1000, 800 };
    struct Case {
        char const* name;
        overlay::PlacementInput in;
        std::optional<GameRect> game_before;
        WindowAction crosshair;
        WindowAction panel;
        std::optional<GameRect> game_after;
    };
    // Each case starts from a fresh copy of the base input, so no change leaks into the next case.
    auto with = [](auto change) {
        auto in = base();
        change(in);
        return in;
    };
    // The area is a position with a width and height, while GameRect holds edges: 101 + 801 = 902
    // on the right and 57 + 603 = 660 at the bottom.
    auto client = [](overlay::PlacementInput& in) {
        in.foreground_process = "RobloxPlayerBeta.exe";
        in.foreground_area = ScreenRect { 101, 57, 801, 603 };
    };
    Case const cases[] = {
        // Odd sizes: (101 + 902 - 199) / 2 = 402, (57 + 660 - 201) / 2 = 258.
        { "client in front, panel hidden", with(client), std::nullopt, show(402, 258), HIDE,
            GameRect { 101, 57, 902, 660 } },
        { "client in front, panel shown in its corner", with([&](auto& in) {
             client(in);
             in.panel_visible = true;
         }),
            std::nullopt, show(402, 258), show(902 - 280 - 16, 57 + 16), GameRect { 101, 57, 902, 660 } },
        { "the name in another case", with([&](auto& in) {
             client(in);
             in.foreground_process = "robloxplayerbeta.EXE";
         }),
            std::nullopt, show(402, 258), HIDE, GameRect { 101, 57, 902, 660 } },
        { "crosshair switched off", with([&](auto& in) {
             // The two windows are decided apart: hiding the crosshair doesn't keep the panel from
             // its corner at 902 - 280 - 16 = 606 and 57 + 16 = 73.
             client(in);
             in.crosshair_enabled = false;
             in.panel_visible = true;
         }),
            std::nullopt, HIDE, show(606, 73), GameRect { 101, 57, 902, 660 } },
        { "the panel in front keeps both at the last place", with([](auto& in) {
             // The panel's own area must not be taken for the game's, or the panel would move
             // relative to itself on the next pass.
             in.foreground_process = "vask";
             in.foreground_area = ScreenRect { 5, 5, 280, 420 };
             in.panel_in_front = true;
             in.panel_visible = true;
         }),
            kept, show(400, 299), show(704, 16), kept },
        { "another application in front", with([](auto& in) {
             // Hiding does not forget the game: the rectangle comes back as it went in.
             in.foreground_process = "firefox-esr";
             in.foreground_area = ScreenRect { 0, 0, 500, 500 };
             in.panel_visible = true;
         }),
            kept, HIDE, HIDE, kept },
        { "nothing in front", base(), kept, HIDE, HIDE, kept },
        { "the client minimised while in front keeps its last place", with([](auto& in) {
             // No area is set here, so the only place to go by is the remembered one.
             in.foreground_process = "RobloxPlayerBeta.exe";
             in.panel_visible = true;
         }),
            kept, show(400, 299), show(704, 16), kept },
        { "a client of no width keeps its last place", with([](auto& in) {
             in.foreground_process = "RobloxPlayerBeta.exe";
             in.foreground_area = ScreenRect { 10, 10, 0, 300 };
         }),
            kept, show(400, 299), HIDE, kept },
        { "the client in front before its place was ever known",
            with([](auto& in) { in.foreground_process = "RobloxPlayerBeta.exe"; }), std::nullopt, HIDE, HIDE,
            std::nullopt },
        // (-301 + -100 - 199) / 2 = -300 rounded toward zero, (-11 + 200 - 201) / 2 = -6.
        { "left of the primary screen, halves round toward zero", with([](auto& in) {
             in.foreground_process = "RobloxPlayerBeta.exe";
             in.foreground_area = ScreenRect { -301, -11, 201, 211 };
         }),
            std::nullopt, show(-300, -6), HIDE, GameRect { -301, -11, -100, 200 } },
        { "windows that do not exist are left alone", with([&](auto& in) {
             // Missing windows don't stop the game's new rectangle from being remembered.
             client(in);
             in.crosshair_size.reset();
             in.panel_size.reset();
         }),
            std::nullopt, LEAVE, LEAVE, GameRect { 101, 57, 902, 660 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const placement = overlay::place_overlay(c.in, c.game_before);
        EXPECT_EQ(placement.crosshair, c.crosshair);
        EXPECT_EQ(placement.panel, c.panel);
        EXPECT_EQ(placement.game, c.game_after);
    }
}

TEST(Placement, PreviewCentresOnThePrimaryScreenWhateverIsInFront)
{
    // A primary screen that does not start at the origin.
    ScreenRect const screen { -1280, 200, 1280, 1024 };
    struct Case {
        char const* name;
        bool preview_panel;
        bool client_in_front;
        WindowAction panel;
    };
    // The panel is switched on in all three cases, so the first one hides it only because neither
    // the game nor the preview gives it a place.
    Case const cases[] = {
        { "a test without the client", false, false, HIDE },
        { "the demo shows the panel in the screen's corner", true, false, show(-1280 + 1280 - 280 - 16, 216) },
        // Without the panel in the preview, the panel keeps to the usual rule.
        { "a test over the client", false, true, show(606, 73) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto in = base();
        in.crosshair_enabled = false; // a preview shows the crosshair even when it is off
        in.panel_visible = true;
        in.preview = true;
        in.preview_panel = c.preview_panel;
        in.screen = screen;
        if (c.client_in_front) {
            in.foreground_process = "RobloxPlayerBeta.exe";
            in.foreground_area = ScreenRect { 101, 57, 801, 603 };
        }
        // The crosshair's half is taken before the screen's origin is added. Halving the sum of
        // the edges instead would give (-1280 + 0 - 199) / 2 = -739 here, not -740.
        auto const placement = overlay::place_overlay(in, std::nullopt);
        // (1280 - 199) / 2 = 540, (1024 - 201) / 2 = 411.
        EXPECT_EQ(placement.crosshair, show(-1280 + 540, 200 + 411));
        EXPECT_EQ(placement.panel, c.panel);
    }
}

} // namespace
