#include "perf/display_colour.h"

#include "core/records.h"
#include "support/env_guard.h"
#include "support/fake_display.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <limits>
#include <thread>

namespace {

using platform::ColourRange;
using platform::ColourType;
using Set = test::FakeColourDriver::Set;

constexpr auto SATURATION = ColourType::Saturation;

// A clock whose sleeps pass at once and let the test look at the colours while they last.
struct WatchedClock final : core::Clock {
    std::chrono::steady_clock::time_point steady {};
    std::function<void()> on_sleep;

    std::uint64_t unix_now() const override { return 0; }
    std::chrono::steady_clock::time_point steady_now() const override { return steady; }
    void sleep_for(std::chrono::milliseconds duration) override
    {
        steady += duration;
        if (on_sleep)
            on_sleep();
    }
};
constexpr auto CONTRAST = ColourType::Contrast;

test::FakeColourDriver::Display display(
    std::int32_t adapter, std::int32_t index, ColourRange saturation, std::optional<ColourRange> contrast = {})
{
    test::FakeColourDriver::Display made { { adapter, index }, {} };
    made.controls[SATURATION] = { saturation };
    if (contrast)
        made.controls[CONTRAST] = { *contrast };
    return made;
}

TEST(ColourPreset, ValuesFollowTheFactorsInSinglePrecision)
{
    struct Case {
        char const* preset;
        ColourRange saturation;
        std::int32_t wanted;
    };
    Case const cases[] = {
        { "flat", { 100, 100, 0, 200 }, 65 },
        { "vivid", { 100, 100, 0, 200 }, 150 },
        { "cinematic", { 100, 100, 0, 200 }, 85 },
        // -17.5 only in single precision, then away from zero.
        { "flat", { 50, 50, 0, 100 }, 32 },
        { "vivid", { 50, 50, 0, 101 }, 76 },
        // The distance is worked out without overflowing; half of 2^32 saturates to 2^31 - 1.
        { "vivid", { 0, std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::min(),
                       std::numeric_limits<std::int32_t>::max() },
            -1 },
        { "vivid", { 0, std::numeric_limits<std::int32_t>::max() - 1, 0, std::numeric_limits<std::int32_t>::max() },
            std::numeric_limits<std::int32_t>::max() },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.preset) + " from " + std::to_string(c.saturation.standard));
        auto const factors = perf::colour_preset_factors(c.preset);
        ASSERT_TRUE(factors);
        EXPECT_EQ(perf::preset_value(c.saturation, factors->first), c.wanted);
    }
    EXPECT_FALSE(perf::colour_preset_factors("Vivid"));
    EXPECT_FALSE(perf::colour_preset_factors(""));
}

TEST(ColourPreset, AppliesSaturationAndForCinematicContrastThenRestoresBoth)
{
    struct Case {
        char const* preset;
        std::int32_t saturation;
        std::optional<std::int32_t> contrast; // none: left alone
    };
    Case const cases[] = { { "flat", 65, std::nullopt }, { "vivid", 150, std::nullopt }, { "cinematic", 85, 115 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.preset);
        test::FakeColourDriver driver;
        driver.displays = { display(0, 0, { 120, 100, 0, 200 }, ColourRange { 90, 100, 0, 200 }) };
        auto const before = perf::apply_colour_preset(driver, c.preset);
        ASSERT_EQ(before, (perf::ColourState { 120, 90 }));
        EXPECT_EQ(driver.current(0, SATURATION), c.saturation);
        EXPECT_EQ(driver.current(0, CONTRAST), c.contrast.value_or(90));
        driver.sets.clear();
        perf::restore_colour(driver, *before);
        // Contrast goes back too, even when the preset left it alone.
        EXPECT_EQ(driver.sets, (std::vector<Set> { { SATURATION, { 0, 0 }, 120 }, { CONTRAST, { 0, 0 }, 90 } }));
        EXPECT_EQ(driver.open_sessions, 0);
    }
}

TEST(ColourPreset, TheFirstDisplaysRangeSetsTheValueAndEachDisplayClampsIt)
{
    test::FakeColourDriver driver;
    driver.displays = {
        display(0, 1, { 100, 100, 100, 100 }), // no usable range: never touched
        display(0, 2, { 80, 100, 0, 200 }),
        display(1, 0, { 40, 50, 0, 120 }),
        display(1, 3, { 10, 10, 0, 20 }),
    };
    auto const before = perf::apply_colour_preset(driver, "vivid");
    ASSERT_EQ(before, (perf::ColourState { 80, std::nullopt }));
    EXPECT_EQ(driver.sets,
        (std::vector<Set> { { SATURATION, { 0, 2 }, 150 }, { SATURATION, { 1, 0 }, 120 }, { SATURATION, { 1, 3 }, 20 } }));
    driver.sets.clear();
    perf::restore_colour(driver, *before);
    EXPECT_EQ(driver.sets,
        (std::vector<Set> { { SATURATION, { 0, 2 }, 80 }, { SATURATION, { 1, 0 }, 80 }, { SATURATION, { 1, 3 }, 20 } }));
}

TEST(ColourPreset, NothingChangesWithoutAUsableSaturationControl)
{
    struct Case {
        char const* name;
        std::function<void(test::FakeColourDriver&)> set_up;
        char const* preset;
    };
    Case const cases[] = {
        { "no library", [](auto& driver) { driver.present = false; }, "vivid" },
        { "no display", [](auto& driver) { driver.displays.clear(); }, "vivid" },
        { "min equals max", [](auto& driver) { driver.displays[0].controls[SATURATION].range = { 5, 5, 5, 5 }; },
            "vivid" },
        { "the driver refuses", [](auto& driver) { driver.displays[0].controls[SATURATION].answers = false; },
            "vivid" },
        { "no such preset", [](auto&) { }, "Vivid" },
        { "no preset", [](auto&) { }, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeColourDriver driver;
        driver.displays = { display(0, 0, { 100, 100, 0, 200 }, ColourRange { 100, 100, 0, 200 }) };
        c.set_up(driver);
        EXPECT_FALSE(perf::apply_colour_preset(driver, c.preset));
        EXPECT_TRUE(driver.sets.empty());
    }
}

class ColourCommands : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    test::FakeColourDriver driver;
    WatchedClock clock;

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string());
        driver.displays = { display(0, 0, { 100, 100, 0, 200 }) };
    }
};

TEST_F(ColourCommands, StoresAPresetWithoutChangingAnyColour)
{
    ASSERT_TRUE(perf::perf_colour(driver, "cinematic"));
    EXPECT_EQ(core::load_perf().colour, "cinematic");
    EXPECT_TRUE(driver.sets.empty());

    driver.present = false;
    ASSERT_TRUE(perf::perf_colour(driver, ""));
    EXPECT_EQ(core::load_perf().colour, "");
}

TEST_F(ColourCommands, RefusesAnUnknownPresetOrAMissingControlStoringNothing)
{
    ASSERT_TRUE(perf::perf_colour(driver, "flat"));
    EXPECT_EQ(perf::perf_colour(driver, "Vivid").error(), "Unknown colour preset");
    driver.present = false;
    EXPECT_EQ(perf::perf_colour(driver, "vivid").error(), perf::NO_SATURATION_CONTROL);
    EXPECT_EQ(core::load_perf().colour, "flat");
}

TEST_F(ColourCommands, APreviewShowsThePresetForThreeSecondsThenRestores)
{
    std::vector<std::int32_t> during;
    clock.on_sleep = [&] { during.push_back(driver.current(0, SATURATION)); };
    auto const start = clock.steady;
    auto const reply = perf::preview_colour_preset(driver, "vivid", clock);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(during, std::vector<std::int32_t> { 150 });
    EXPECT_EQ(clock.steady - start, std::chrono::seconds(3));
    EXPECT_EQ(driver.current(0, SATURATION), 100);
}

TEST_F(ColourCommands, APreviewWithoutAPresetFailsAndChangesNothing)
{
    EXPECT_EQ(perf::preview_colour_preset(driver, "", clock).error(), perf::NO_SATURATION_CONTROL);
    driver.present = false;
    EXPECT_EQ(perf::preview_colour_preset(driver, "flat", clock).error(), perf::NO_SATURATION_CONTROL);
    EXPECT_TRUE(driver.sets.empty());
}

TEST_F(ColourCommands, APreviewWaitsForAColourChangeInForce)
{
    // A game session holds the colours: the preview gives up without touching them.
    {
        auto const held = perf::hold_display_colour();
        auto refused = std::async(std::launch::async,
            [&] { return perf::preview_colour_preset(driver, "flat", clock, std::chrono::milliseconds(20)); });
        EXPECT_EQ(refused.get().error(), perf::COLOURS_IN_USE);
        EXPECT_TRUE(driver.sets.empty());
    }
    // A preview that overlaps another starts once the first has put the colours back, so it
    // remembers the real colours rather than the other preset.
    std::promise<void> first_applied;
    std::promise<void> second_started;
    WatchedClock first_clock;
    first_clock.on_sleep = [&] {
        first_applied.set_value();
        second_started.get_future().wait();
        // Time for an unserialised second preview to apply its preset over this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    auto first = std::async(std::launch::async, [&] { return perf::preview_colour_preset(driver, "vivid", first_clock); });
    first_applied.get_future().wait();
    auto second = std::async(std::launch::async, [&] {
        second_started.set_value();
        return perf::preview_colour_preset(driver, "flat", clock);
    });
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(second.get());
    EXPECT_EQ(driver.current(0, SATURATION), 100);
    EXPECT_EQ(driver.sets.at(2), (Set { SATURATION, { 0, 0 }, 65 }));
}

} // namespace
