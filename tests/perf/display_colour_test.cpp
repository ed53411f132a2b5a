/*
 * Checks how a colour preset is turned into display settings, previewed, stored and undone,
 * against a fake driver that records what is set. A preset name gives factors, the factors give a
 * saturation (and for one preset a contrast), and applying them returns the earlier state, which
 * the caller must hand to the restore. Two routes are covered: the vendor library's controls, and,
 * when that library is absent, the display server's matrices and gamma ramps. The last group runs
 * the stored setting and the timed preview on a shared fixture, including previews that compete
 * for the colours from several threads.
 */
#include "perf/display_colour.h"
#include "perf/output_colour.h"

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
    // Stands still except while sleeping, so the difference between two readings is exactly the
    // time the tested code asked to sleep.
    std::chrono::steady_clock::time_point steady {};
    std::function<void()> on_sleep;

    std::uint64_t unix_now() const override { return 0; }
    std::chrono::steady_clock::time_point steady_now() const override { return steady; }
    void sleep_for(std::chrono::milliseconds duration) override
    {
        // Time moves on before the callback runs, so a callback that reads the clock sees the end
        // of the sleep.
        steady += duration;
        // Calling an empty std::function throws, and several tests leave the callback unset.
        if (on_sleep)
            on_sleep();
    }
};
constexpr auto CONTRAST = ColourType::Contrast;

// Builds one fake display with a saturation control. Without a contrast range no contrast entry is
// made at all, which is how a display lacking that control is represented; ColourRange holds the
// current value, the standard value, the minimum and the maximum, in that order.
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
    // Preset names are matched by exact case, and the empty name is no preset; both give no
    // factors rather than neutral ones.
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
        // The current values differ from the standard ones on purpose. Vivid must give 100 + 50 =
        // 150, worked out from the standard 100 and not from the current 120, while the restore
        // must return to 120 and 90, not to the standard 100.
        driver.displays = { display(0, 0, { 120, 100, 0, 200 }, ColourRange { 90, 100, 0, 200 }) };
        auto const before = perf::apply_colour_preset(driver, c.preset);
        ASSERT_EQ(before, (perf::ColourState { 120, 90, std::nullopt }));
        EXPECT_EQ(driver.current(0, SATURATION), c.saturation);
        // For flat and vivid the expected contrast is the untouched current value, 90.
        EXPECT_EQ(driver.current(0, CONTRAST), c.contrast.value_or(90));
        // Forgets the writes made by applying, so that the comparison below sees the restore
        // alone, in order: saturation first, then contrast.
        driver.sets.clear();
        perf::restore_colour(driver, *before);
        // Contrast goes back too, even when the preset left it alone.
        EXPECT_EQ(driver.sets, (std::vector<Set> { { SATURATION, { 0, 0 }, 120 }, { CONTRAST, { 0, 0 }, 90 } }));
        // Applying and restoring must each close the driver session they opened, or the count
        // would stay above zero.
        EXPECT_EQ(driver.open_sessions, 0);
    }
}

// One value is computed from the first display with a usable range, then fitted to each usable
// display's own limits. Here 100 + 50 = 150 comes from display 0/2; display 1/0 stops at its
// maximum of 120 and display 1/3 at 20.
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
    // The state keeps a single saturation, the first usable display's current 80, and has no
    // contrast because no display offers that control.
    ASSERT_EQ(before, (perf::ColourState { 80, std::nullopt, std::nullopt }));
    EXPECT_EQ(driver.sets,
        (std::vector<Set> { { SATURATION, { 0, 2 }, 150 }, { SATURATION, { 1, 0 }, 120 }, { SATURATION, { 1, 3 }, 20 } }));
    driver.sets.clear();
    // The one remembered value goes to the usable displays under the same clamping: 80 fits the
    // first two, and the third gets its maximum, 20.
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
    // Each entry spoils one thing in an otherwise working set-up, so a failure points at a single
    // condition. The last two leave the driver intact and vary the preset name instead.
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

// 1.0 in the fixed-point form of the matrix entries, which has 32 fractional bits.
constexpr std::uint64_t FIXED_ONE = std::uint64_t(1) << 32;

// Outputs of the display server as a driver with "CTM" offers them (identity matrix, a gamma
// ramp), and one without the matrix.
platform::OutputColours output_with_matrix(std::string name)
{
    // A calibrated matrix and ramp in force, so that "put back" can only mean these exact values.
    platform::ColourMatrix matrix { { FIXED_ONE + 7, 3, 0, 0, FIXED_ONE, 0, 0, 1, FIXED_ONE - 9 } };
    // The three channels rise at different rates, so swapped channels would show. The largest
    // entries are 255 * 257 = 65535, 63750 and 51001, which all fit in 16 bits.
    platform::GammaRamp ramp;
    for (int i = 0; i < 256; ++i) {
        ramp.red.push_back(static_cast<std::uint16_t>(i * 257));
        ramp.green.push_back(static_cast<std::uint16_t>(i * 250));
        ramp.blue.push_back(static_cast<std::uint16_t>(i * 200 + 1));
    }
    return { std::move(name), matrix, ramp };
}

platform::OutputColours output_without_matrix(std::string name)
{
    auto output = output_with_matrix(std::move(name));
    // The ramp stays, so this output can still take a contrast change but no saturation change.
    output.matrix.reset();
    return output;
}

TEST(ColourPresetThroughOutputs, SaturationGoesThroughTheMatrixContrastThroughTheRampExactValuesComeBack)
{
    struct Case {
        char const* preset;
        double saturation;
        std::optional<double> contrast; // none: ramps left alone
    };
    Case const cases[]
        = { { "flat", 0.65, std::nullopt }, { "vivid", 1.5, std::nullopt }, { "cinematic", 0.85, 1.15 } };
    // Two outputs are used so that each control is seen to be chosen per output: DP-1 has a matrix
    // and a ramp, HDMI-1 just a ramp.
    for (auto const& c : cases) {
        SCOPED_TRACE(c.preset);
        test::FakeColourDriver driver;
        driver.present = false; // no vendor library
        driver.server_outputs = { output_with_matrix("DP-1"), output_without_matrix("HDMI-1") };
        // A copy taken before anything is applied; the fake changes its outputs in place, so the
        // later comparisons need their own record of the starting values.
        auto const original = driver.server_outputs;
        ASSERT_TRUE(perf::colour_presets_available(driver));

        auto const before = perf::apply_colour_preset(driver, c.preset);
        ASSERT_TRUE(before);
        ASSERT_TRUE(before->outputs);
        // The matrix goes to the output that has one, after the matrix in force (the factors are
        // single precision, so flat's 0.65 arrives as 0.6499999762).
        auto const wanted_matrix = perf::saturated(*original[0].matrix, c.saturation);
        ASSERT_EQ(driver.matrices_set.size(), 1u);
        EXPECT_EQ(driver.matrices_set[0].first, "DP-1");
        for (std::size_t i = 0; i < 9; ++i)
            EXPECT_NEAR(perf::matrix_entry_value(driver.matrices_set[0].second.entries[i]),
                perf::matrix_entry_value(wanted_matrix.entries[i]), 1e-6);
        if (c.contrast) {
            // Contrast reaches every output with a ramp, the one without a matrix too.
            ASSERT_EQ(driver.ramps_set.size(), 2u);
            EXPECT_EQ(driver.ramps_set[0].second, perf::contrasted(*original[0].ramp, *c.contrast));
            EXPECT_EQ(driver.ramps_set[1].first, "HDMI-1");
            EXPECT_EQ(*before->outputs,
                (std::vector<platform::OutputColours> { original[0], { "HDMI-1", std::nullopt, original[1].ramp } }));
        } else {
            EXPECT_TRUE(driver.ramps_set.empty());
            // Only what changed is kept to be put back.
            EXPECT_EQ(*before->outputs,
                (std::vector<platform::OutputColours> { { "DP-1", original[0].matrix, std::nullopt } }));
        }

        // The comparison after this is exact, not within a tolerance. Undoing the preset by
        // calculation would lose the few lowest bits in the matrix, such as the 7 added to 1.0, so
        // the saved entries themselves have to be written back.
        perf::restore_colour(driver, *before);
        EXPECT_EQ(driver.server_outputs, original);
    }
}

TEST(ColourPresetThroughOutputs, TheVendorLibraryKeepsItsPlaceAndOutputsWithoutAMatrixOfferNoPresets)
{
    // With the vendor library's saturation, the outputs are not touched.
    test::FakeColourDriver driver;
    // Both routes are available here, and the vendor library wins: the state carries a saturation
    // number and its outputs field stays empty.
    driver.displays = { display(0, 0, { 100, 100, 0, 200 }) };
    driver.server_outputs = { output_with_matrix("DP-1") };
    auto const before = perf::apply_colour_preset(driver, "vivid");
    ASSERT_EQ(before, (perf::ColourState { 100, std::nullopt, std::nullopt }));
    EXPECT_TRUE(driver.matrices_set.empty());
    EXPECT_TRUE(driver.ramps_set.empty());

    // Gamma ramps alone (as on a virtual screen) have no saturation: no preset, nothing changed.
    driver.present = false;
    driver.server_outputs = { output_without_matrix("screen") };
    EXPECT_FALSE(perf::colour_presets_available(driver));
    // Cinematic is the telling preset, since it also wants contrast, which the ramp alone could
    // provide. It must be refused as a whole rather than applied by half.
    EXPECT_FALSE(perf::apply_colour_preset(driver, "cinematic"));
    EXPECT_TRUE(driver.ramps_set.empty());
    driver.server_outputs.clear();
    EXPECT_FALSE(perf::colour_presets_available(driver));
}

// Each output refuses a different control, so success is tracked per control and not per output.
// DP-1 keeps just its ramp to be restored and DP-2 just its matrix, which is why the restore makes
// one write of each kind.
TEST(ColourPresetThroughOutputs, AControlTheServerRefusesIsNeitherKeptNorPutBack)
{
    test::FakeColourDriver driver;
    driver.present = false;
    driver.server_outputs = { output_with_matrix("DP-1"), output_with_matrix("DP-2") };
    driver.refused = { "DP-1 matrix", "DP-2 ramp" };
    auto const original = driver.server_outputs;
    auto const before = perf::apply_colour_preset(driver, "cinematic");
    ASSERT_TRUE(before && before->outputs);
    EXPECT_EQ(*before->outputs,
        (std::vector<platform::OutputColours> {
            { "DP-1", std::nullopt, original[0].ramp }, { "DP-2", original[1].matrix, std::nullopt } }));
    // Clears the record of the first writes, so the sizes checked below count the restore alone.
    driver.matrices_set.clear();
    driver.ramps_set.clear();
    perf::restore_colour(driver, *before);
    EXPECT_EQ(driver.matrices_set.size(), 1u);
    EXPECT_EQ(driver.ramps_set.size(), 1u);
    EXPECT_EQ(driver.server_outputs, original);
}

// Gives each test its own settings directory, driver and clock. The environment guard is declared
// after the temporary directory and is therefore destroyed before it.
class ColourCommands : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    test::FakeColourDriver driver;
    WatchedClock clock;

    void SetUp() override
    {
        // Has to be in place before a test stores or loads the perf record, as the path leads into
        // the temporary directory.
        env.set("APPDATA", (temp / "AppData").string());
        driver.displays = { display(0, 0, { 100, 100, 0, 200 }) };
    }
};

// Storing is separate from applying: the choice is saved and no control is written.
TEST_F(ColourCommands, StoresAPresetWithoutChangingAnyColour)
{
    ASSERT_TRUE(perf::perf_colour(driver, "cinematic"));
    EXPECT_EQ(core::load_perf().colour, "cinematic");
    EXPECT_TRUE(driver.sets.empty());

    // Clearing the preset must work even with no saturation control present, so that a stored
    // choice can still be removed.
    driver.present = false;
    ASSERT_TRUE(perf::perf_colour(driver, ""));
    EXPECT_EQ(core::load_perf().colour, "");
}

TEST_F(ColourCommands, RefusesAnUnknownPresetOrAMissingControlStoringNothing)
{
    // Stores a valid choice first, so the final check can tell "left as it was" from "reset to
    // empty".
    ASSERT_TRUE(perf::perf_colour(driver, "flat"));
    EXPECT_EQ(perf::perf_colour(driver, "Vivid").error(), "Unknown colour preset");
    driver.present = false;
    EXPECT_EQ(perf::perf_colour(driver, "vivid").error(), perf::NO_SATURATION_CONTROL);
    EXPECT_EQ(core::load_perf().colour, "flat");
}

TEST_F(ColourCommands, APreviewShowsThePresetForThreeSecondsThenRestores)
{
    std::vector<std::int32_t> during;
    // Samples the saturation during the sleep, the one moment when the preset is visible. The
    // single value expected in the list also shows that the preview sleeps once, for the whole
    // three seconds.
    clock.on_sleep = [&] { during.push_back(driver.current(0, SATURATION)); };
    auto const start = clock.steady;
    auto const reply = perf::preview_colour_preset(driver, "vivid", clock);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->is_null());
    EXPECT_EQ(during, std::vector<std::int32_t> { 150 });
    EXPECT_EQ(clock.steady - start, std::chrono::seconds(3));
    EXPECT_EQ(driver.current(0, SATURATION), 100);
}

TEST_F(ColourCommands, APreviewThroughTheOutputsPutsTheirExactValuesBack)
{
    driver.present = false;
    driver.server_outputs = { output_with_matrix("eDP-1") };
    auto const original = driver.server_outputs;
    // The preset is accepted without the vendor library because an output with a matrix can supply
    // the saturation.
    ASSERT_TRUE(perf::perf_colour(driver, "vivid"));
    EXPECT_EQ(core::load_perf().colour, "vivid");
    EXPECT_TRUE(driver.matrices_set.empty());

    std::vector<platform::ColourMatrix> during;
    clock.on_sleep = [&] { during.push_back(*driver.server_outputs[0].matrix); };
    ASSERT_TRUE(perf::preview_colour_preset(driver, "vivid", clock));
    ASSERT_EQ(during.size(), 1u);
    // Exact equality is possible here because 1.5 has an exact single-precision form, unlike 0.65.
    EXPECT_EQ(during[0], perf::saturated(*original[0].matrix, 1.5));
    EXPECT_EQ(driver.server_outputs, original);

    // Without a matrix anywhere, the presets are refused as without the vendor library.
    driver.server_outputs = { output_without_matrix("screen") };
    // Storing and previewing refuse with the same error, and the earlier stored "vivid" survives.
    EXPECT_EQ(perf::perf_colour(driver, "flat").error(), perf::NO_SATURATION_CONTROL);
    EXPECT_EQ(perf::preview_colour_preset(driver, "flat", clock).error(), perf::NO_SATURATION_CONTROL);
    EXPECT_EQ(core::load_perf().colour, "vivid");
}

// An empty preset gives the same error as a missing control, even though the driver is working in
// the first call.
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
        // Held until the end of this block; the previews further down need it released before they
        // can start.
        auto const held = perf::hold_display_colour();
        // Runs on another thread while this one keeps the hold, and waits at most 20 ms for the
        // colours before giving up.
        auto refused = std::async(std::launch::async,
            [&] { return perf::preview_colour_preset(driver, "flat", clock, std::chrono::milliseconds(20)); });
        EXPECT_EQ(refused.get().error(), perf::COLOURS_IN_USE);
        EXPECT_TRUE(driver.sets.empty());
    }
    // A preview that overlaps another starts once the first has put the colours back, so it
    // remembers the real colours rather than the other preset.
    std::promise<void> first_applied;
    // Together the two promises fix the order: the first preview is applied, then the second
    // thread starts, then the first is allowed to finish. They and the first clock are declared
    // before the futures, so they outlive both threads even if an assertion returns early, since
    // futures from std::async wait when destroyed.
    std::promise<void> second_started;
    WatchedClock first_clock;
    first_clock.on_sleep = [&] {
        // A promise can be set once, so a preview that slept more than once would throw here.
        first_applied.set_value();
        second_started.get_future().wait();
        // Time for an unserialised second preview to apply its preset over this one.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    };
    auto first = std::async(std::launch::async, [&] { return perf::preview_colour_preset(driver, "vivid", first_clock); });
    first_applied.get_future().wait();
    // The async launch policy is required. A deferred task would not run until second.get(), while
    // first.get() would wait forever for second_started.
    auto second = std::async(std::launch::async, [&] {
        second_started.set_value();
        return perf::preview_colour_preset(driver, "flat", clock);
    });
    ASSERT_TRUE(first.get());
    ASSERT_TRUE(second.get());
    EXPECT_EQ(driver.current(0, SATURATION), 100);
    // With the previews in sequence the writes are 150, 100, 65, 100, so the third is the second
    // preview's preset. The final saturation of 100 shows that it remembered the real colour and
    // not 150.
    EXPECT_EQ(driver.sets.at(2), (Set { SATURATION, { 0, 0 }, 65 }));
}

} // namespace
