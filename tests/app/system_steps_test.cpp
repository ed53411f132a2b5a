/*
 * Runs the real launch and restore steps on real files in a temporary folder, while processes, the
 * starter and the scheme handlers are fakes, so no client is started. SetUp installs a client and
 * saves the wanted flag and cap; launch() then applies them to the client's files before the
 * start. The restore test continues from such a launch and checks that the files and the record
 * both go back.
 */
#include "app/command_context.h"
#include "app/modes.h"
#include "client/launch.h"
#include "core/records.h"
#include "support/env_guard.h"
#include "support/fake_process_list.h"
#include "support/fake_process_starter.h"
#include "support/fake_scheme_handlers.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// The steps as the program runs them, on the real files: the launch brings the client's flag
// file and frame-rate cap in line before the client starts (neither can stop the start), and the
// stock restore puts them back.
class SystemSteps : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    test::FakeProcessList processes;
    test::FakeProcessStarter starter;
    test::FakeSchemeHandlers handlers;
    // These paths have to lie under the LOCALAPPDATA that SetUp sets, since the steps find the
    // client and its settings through the environment.
    std::filesystem::path const version = temp / "Local" / "Roblox" / "Versions" / "version-1";
    std::filesystem::path const settings_xml = temp / "Local" / "Roblox" / "GlobalBasicSettings_13.xml";

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string())
            .set("LOCALAPPDATA", (temp / "Local").string())
            .set("ProgramFiles(x86)", (temp / "Program Files (x86)").string())
            .set("WINEPREFIX", (temp / "prefix").string());
        // Gives the launch an installed client to find; the fake starter never runs it, so two
        // bytes will do.
        test::write_file(version / "RobloxPlayerBeta.exe", "MZ");
        // Saved before any launch, because the steps take the flags and the cap from this record
        // and not from an argument.
        core::Perf perf;
        perf.flags = { { "FFlagDebugSkyGray", "true" } };
        perf.fpsCap = 144;
        ASSERT_TRUE(core::save_perf(perf));
    }

    std::expected<void, std::string> launch()
    {
        // The environment is the process's own, so the variables set through env reach the launch
        // just as they reach the steps.
        client::Platform system { platform::process_environment(), processes, starter, handlers, "" };
        return client::launch_player("roblox://x", app::system_launch_steps(), system);
    }
};

TEST_F(SystemSteps, WriteTheFlagFileAndTheCapBeforeTheStart)
{
    test::write_file(settings_xml, "<int name=\"FramerateCap\">60</int>");
    ASSERT_TRUE(launch());
    EXPECT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(test::read_file(version / "ClientSettings" / "ClientAppSettings.json"),
        "{\n  \"FFlagDebugSkyGray\": \"true\"\n}");
    EXPECT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\">144</int>");
}

TEST_F(SystemSteps, FailedStepsDoNotStopTheStart)
{
    // No settings file for the cap, and a file where the flag folder should be.
    test::write_file(version / "ClientSettings", "in the way");
    // A plain file named ClientSettings keeps the flag file from being written beneath it, so the
    // flag step fails here, yet the launch still has to succeed.
    ASSERT_TRUE(launch());
    EXPECT_EQ(starter.started.size(), 1u);
    // The cap step changes a settings file that is there and does not create one.
    EXPECT_FALSE(std::filesystem::exists(settings_xml));
}

TEST_F(SystemSteps, TheStockRestoreRevertsTheClientTuning)
{
    test::write_file(settings_xml, "<int name=\"FramerateCap\">60</int>");
    ASSERT_TRUE(launch());
    ASSERT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\">144</int>");
    // Loaded again and not built anew, so that saving it keeps what the launch noted in the
    // record.
    auto perf = core::load_perf();
    // The cap to go back to: the revert turns 144 into this 60 in the settings file.
    perf.fpsOriginal = 60;
    perf.priority = "high";
    ASSERT_TRUE(core::save_perf(perf));

    auto const steps = app::system_mode_steps();
    ASSERT_TRUE(steps.perf_revert);
    ASSERT_TRUE(steps.perf_revert());
    EXPECT_TRUE(core::load_perf().flags.empty());
    EXPECT_EQ(core::load_perf().fpsCap, std::nullopt);
    // Only the flags and the cap are reverted; a setting of another kind in the same record has to
    // survive.
    EXPECT_EQ(core::load_perf().priority, "high");
    EXPECT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\">60</int>");
    // The folder came with the launch, so the revert removes it along with the flag file.
    EXPECT_FALSE(std::filesystem::exists(version / "ClientSettings"));
}

} // namespace
