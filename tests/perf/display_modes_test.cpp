/*
 * Checks the two steps that pick a smaller screen size for the game: listing the usable modes,
 * then choosing one below the current width. A fake display supplies the current mode and the raw
 * mode list, so no real screen is involved. The second step takes a plain list of sizes and a
 * width, and its tests feed it hand-made lists in the order the first step returns.
 */
#include "perf/display_modes.h"

#include "support/fake_display.h"

#include <gtest/gtest.h>

namespace {

using core::Resolution;
using platform::DisplayMode;

TEST(DisplayModes, OffersModesAtTheCurrentRateAndDepthUpToTheCurrentSize)
{
    test::FakeDisplayModes display;
    display.now = DisplayMode { 1920, 1080, 60, 32 };
    display.modes = {
        { 800, 600, 60, 32 },   // narrower than games get
        { 1280, 1024, 60, 32 },
        { 1600, 900, 75, 32 },  // another refresh rate
        { 1600, 900, 60, 16 },  // another depth
        { 2560, 1440, 60, 32 }, // larger than the current mode
        { 1920, 1200, 60, 32 }, // taller than the current mode
        { 1024, 768, 60, 32 },
        { 1920, 1080, 60, 32 },
        { 1280, 720, 60, 32 },
        { 1920, 1080, 60, 32 }, // the same size again
    };
    // The input is unsorted, so this also fixes the order: wider first, and the taller first at
    // equal width, as 1280x1024 before 1280x720.
    EXPECT_EQ(perf::display_modes(display),
        (std::vector<Resolution> { { 1920, 1080 }, { 1280, 1024 }, { 1280, 720 }, { 1024, 768 } }));
}

TEST(DisplayModes, NoCurrentModeOffersNothing)
{
    test::FakeDisplayModes display;
    // The list holds a valid mode while the current one stays unset, so the empty result can only
    // come from the missing current mode.
    display.modes = { { 1920, 1080, 60, 32 } };
    EXPECT_TRUE(perf::display_modes(display).empty());
}

TEST(NearestLowerMode, PicksTheWidthNearestThreeQuartersBelowTheCurrentOne)
{
    struct Case {
        char const* name;
        std::vector<Resolution> modes;
        std::uint32_t width;
        std::optional<Resolution> chosen;
    };
    // The target is three quarters of the current width: 1920 * 3 / 4 = 1440. In the tie case 1540
    // and 1340 are both 100 away from it.
    std::vector<Case> const cases {
        { "target 1440", { { 1920, 1080 }, { 1680, 1050 }, { 1600, 900 }, { 1440, 900 }, { 1280, 720 } }, 1920,
            Resolution { 1440, 900 } },
        { "equal distance keeps the one listed first",
            { { 1920, 1080 }, { 1440, 1080 }, { 1440, 900 }, { 1280, 720 } }, 1920, Resolution { 1440, 1080 } },
        { "a tie between a wider and a narrower width keeps the wider",
            { { 1920, 1080 }, { 1540, 900 }, { 1340, 800 } }, 1920, Resolution { 1540, 900 } },
        { "nothing narrower", { { 1024, 768 } }, 1024, std::nullopt },
        { "the only narrower mode, however far", { { 1920, 1080 }, { 1900, 1000 } }, 1920,
            Resolution { 1900, 1000 } },
        { "no modes", {}, 1920, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(perf::nearest_lower_mode(c.modes, c.width), c.chosen);
    }
}

} // namespace
