/*
 * Checks how perf_session filters and stores the options of a session, and how perf_hdr switches
 * HDR and reports the outcome. The session tests pass fake display and power services, then read
 * the stored record back with core::load_perf(), so they see what was kept and not just whether
 * the call succeeded. An unknown priority or an unusable display mode is dropped without an error,
 * whereas a power boost that cannot work fails the whole request. The HDR tests use a fake first
 * and then the control of the running system.
 */
#include "perf/hdr.h"
#include "perf/session_options.h"

#include "perf_fixture.h"
#include "support/fake_display.h"
#include "support/fake_session_platform.h"

#include <gtest/gtest.h>

namespace {

using core::Resolution;

class SessionOptions : public test::PerfFixture {
protected:
    test::FakeDisplayModes display;
    test::FakePowerOverlay power;

    // The modes differ from the current one in one respect at a time where a case needs it:
    // 1600x900 exists only at 75 instead of 60, and 1440x900 only at depth 16 instead of 32.
    void SetUp() override
    {
        PerfFixture::SetUp();
        display.now = platform::DisplayMode { 1920, 1080, 60, 32 };
        display.modes = { { 1920, 1080, 60, 32 }, { 1600, 900, 75, 32 }, { 1280, 720, 60, 32 }, { 1280, 720, 75, 32 },
            { 1440, 900, 60, 16 }, { 800, 600, 60, 32 } };
    }
};

TEST_F(SessionOptions, StoresOnlyAKnownPriority)
{
    struct Case {
        char const* given;
        char const* stored;
    };
    // "High" comes after "high" in the same store, so its empty result shows that an unknown value
    // replaces the earlier one. The match is case-sensitive.
    Case const cases[] = { { "above", "above" }, { "high", "high" }, { "High", "" }, { "realtime", "" }, { "", "" } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.given);
        ASSERT_TRUE(perf::perf_session(display, power, c.given, false, {}, std::nullopt));
        EXPECT_EQ(core::load_perf().priority, c.stored);
    }
}

TEST_F(SessionOptions, StoresADisplayModeOnlyWhenTheDisplayOffersIt)
{
    struct Case {
        char const* name;
        std::optional<Resolution> given;
        std::optional<Resolution> stored;
    };
    Case const cases[] = {
        { "the current mode", Resolution { 1920, 1080 }, Resolution { 1920, 1080 } },
        { "a listed mode", Resolution { 1280, 720 }, Resolution { 1280, 720 } },
        { "only at another refresh rate", Resolution { 1600, 900 }, std::nullopt },
        { "only at another depth", Resolution { 1440, 900 }, std::nullopt },
        { "narrower than games get", Resolution { 800, 600 }, std::nullopt },
        { "none", std::nullopt, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // A valid mode is stored first, so an empty result proves that the second call cleared it
        // and did not merely leave an unset field unset.
        ASSERT_TRUE(perf::perf_session(display, power, "", false, {}, Resolution { 1280, 720 }));
        ASSERT_TRUE(perf::perf_session(display, power, "", false, {}, c.given));
        EXPECT_EQ(core::load_perf().resolution, c.stored);
    }
}

TEST_F(SessionOptions, KeepsTheApplicationsAsGivenAndLeavesTheRestAlone)
{
    core::Perf before;
    before.flags = { { "FFlagX", "1" } };
    before.preset = "max";
    before.colour = "vivid";
    before.potato = true;
    before.fpsCap = 144;
    save(before);
    // The name given twice must stay twice and in order: the list is stored without removing
    // duplicates.
    ASSERT_TRUE(
        perf::perf_session(display, power, "high", true, { "Discord.exe", "Discord.exe", "x y.exe" }, std::nullopt));
    auto expected = before;
    expected.priority = "high";
    expected.powerBoost = true;
    expected.closeApps = { "Discord.exe", "Discord.exe", "x y.exe" };
    EXPECT_EQ(core::load_perf(), expected);
}

TEST_F(SessionOptions, RefusesToSwitchThePowerBoostOnWithoutAPowerService)
{
    power.now.reset(); // power-profiles-daemon is not running
    auto const refused = perf::perf_session(display, power, "high", true, { "Discord.exe" }, std::nullopt);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Power boost needs power-profiles-daemon, which isn't running on this computer.");
    EXPECT_EQ(core::load_perf(), core::Perf {}); // nothing of the request is stored
    // The same request without the boost goes through, so the missing service blocks nothing but
    // switching the boost on.
    ASSERT_TRUE(perf::perf_session(display, power, "high", false, { "Discord.exe" }, std::nullopt));
    EXPECT_EQ(core::load_perf().priority, "high");

    // A boost stored while a service answered stays when the other options change, and can be
    // switched off.
    core::Perf boosted;
    boosted.powerBoost = true;
    save(boosted);
    ASSERT_TRUE(perf::perf_session(display, power, "above", true, {}, std::nullopt));
    EXPECT_TRUE(core::load_perf().powerBoost);
    EXPECT_EQ(core::load_perf().priority, "above");
    ASSERT_TRUE(perf::perf_session(display, power, "above", false, {}, std::nullopt));
    EXPECT_FALSE(core::load_perf().powerBoost);
}

TEST(Hdr, AnswersTheStateReadBackAfterTheChange)
{
    test::FakeAdvancedColour hdr;
    hdr.now = { true, false };
    EXPECT_EQ(perf::perf_hdr(hdr, true), nlohmann::ordered_json(true));
    // Asking for the state already set must answer true again: the call sets a state and does not
    // toggle it.
    EXPECT_EQ(perf::perf_hdr(hdr, true), nlohmann::ordered_json(true));
    EXPECT_EQ(perf::perf_hdr(hdr, false), nlohmann::ordered_json(false));

    // A display without support accepts the request and stays off.
    hdr.now = { false, false };
    // The answer is false although true was asked for, because it comes from the display's state
    // and not from the request.
    EXPECT_EQ(perf::perf_hdr(hdr, true), nlohmann::ordered_json(false));

    hdr.refuses = true;
    EXPECT_EQ(perf::perf_hdr(hdr, true).error(), "HDR can't be switched on this desktop.");
}

TEST(Hdr, ThisSystemHasNoHdrControl)
{
    auto const& system = platform::system_advanced_colour();
    EXPECT_FALSE(system.state().supported);
    EXPECT_EQ(perf::perf_hdr(system, true).error(), perf::HDR_REFUSED);
}

} // namespace
