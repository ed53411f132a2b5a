/*
 * Checks what perf_revert undoes and what it leaves alone, by preparing a tuned record, a client
 * folder and a settings file, running the revert and reading them back. The record goes in through
 * save() and comes out through core::load_perf(), while the flag file and the settings XML are
 * compared as text. The cases cover a full revert, a record without a remembered cap, a client
 * newer than the record's flagsOwner, and a revert that fails part way.
 */
#include "client/launch_target.h"
#include "perf/flag_file.h"
#include "perf/revert.h"

#include "perf_fixture.h"

#include <gtest/gtest.h>

namespace {

class Revert : public test::PerfFixture {
protected:
    // Fills in both what a revert clears, such as the flags and the cap, and what it must keep,
    // such as the priority and the colour, so clearing too much shows up as well as clearing too
    // little.
    core::Perf tuned()
    {
        core::Perf perf;
        perf.flags = { { "FFlagA", "true" } };
        perf.preset = "potato";
        perf.fpsCap = 144;
        perf.fpsOriginal = 60;
        perf.priority = "high";
        perf.powerBoost = true;
        perf.closeApps = { "Discord.exe" };
        perf.resolution = core::Resolution { 1440, 900 };
        perf.colour = "vivid";
        perf.potato = true;
        perf.potatoPrev = core::PotatoPrev { { { "FFlagB", "1" } }, true, std::nullopt };
        perf.flagsOwner = "version-1";
        return perf;
    }
};

TEST_F(Revert, PutsTheClientBackAndKeepsTheSessionOptions)
{
    auto const folder = install_client("version-1");
    save(tuned());
    ASSERT_TRUE(perf::write_client_app_settings(environment));
    test::write_file(settings_xml, "<int name=\"FramerateCap\">144</int>");

    ASSERT_TRUE(perf::perf_revert(environment));
    // What is not cleared below, flagsOwner included, must come back unchanged.
    auto expected = tuned();
    expected.flags.clear();
    expected.preset.clear();
    expected.fpsCap.reset();
    expected.fpsOriginal.reset();
    expected.resolution.reset();
    expected.potato = false;
    expected.potatoPrev.reset();
    EXPECT_EQ(core::load_perf(), expected);
    EXPECT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\">60</int>");
    EXPECT_FALSE(std::filesystem::exists(flag_file(folder)));
    EXPECT_FALSE(std::filesystem::exists(folder / "ClientSettings"));
}

TEST_F(Revert, WithoutARememberedCapTheSettingsFileIsNotTouched)
{
    install_client("version-1");
    auto perf = tuned();
    perf.fpsOriginal.reset();
    save(perf);
    // The spaces around 144 make even a rewrite with the same number visible.
    test::write_file(settings_xml, "<int name=\"FramerateCap\"> 144 </int>");

    ASSERT_TRUE(perf::perf_revert(environment));
    EXPECT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\"> 144 </int>");
    EXPECT_EQ(core::load_perf().fpsCap, std::nullopt);
}

TEST_F(Revert, ANewClientVersionsOwnFlagsStay)
{
    install_client("version-1");
    save(tuned());
    auto const newer = install_client("version-2");
    test::write_file(flag_file(newer), R"({"FFlagTheirs": "1"})");
    test::write_file(settings_xml, "<int name=\"FramerateCap\">144</int>");

    ASSERT_TRUE(perf::perf_revert(environment));
    EXPECT_EQ(core::load_perf().flags, (perf::FlagMap { { "FFlagTheirs", "1" } }));
    // The one-line JSON comes back indented, so the file was written again, with its own flag and
    // without FFlagA.
    EXPECT_EQ(test::read_file(flag_file(newer)), "{\n  \"FFlagTheirs\": \"1\"\n}");
}

TEST_F(Revert, StopsAtTheFirstFailedStepAfterSaving)
{
    save(tuned());
    // No settings file: the remembered cap cannot be written back and stays remembered. Without a
    // client there is none to start for the file, so that is what is said.
    auto result = perf::perf_revert(environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), client::not_installed_message(client::client_search(environment)));
    EXPECT_TRUE(core::load_perf().flags.empty());
    EXPECT_EQ(core::load_perf().fpsOriginal, 60u);

    // No client: the record is reverted all the same.
    test::write_file(settings_xml, "<int name=\"FramerateCap\">144</int>");
    // The 60 kept by the failed run is what this one writes back, so a revert can be repeated.
    result = perf::perf_revert(environment);
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "Roblox isn't installed.");
    EXPECT_EQ(core::load_perf().fpsOriginal, std::nullopt);
    EXPECT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\">60</int>");
}

} // namespace
