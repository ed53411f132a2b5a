#include "app/command_context.h"
#include "client/launch.h"
#include "core/records.h"
#include "support/env_guard.h"
#include "support/fake_process_list.h"
#include "support/fake_process_starter.h"
#include "support/fake_registry.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

// The launch as the program runs it: the client's flag file and frame-rate cap are brought in
// line before the client starts, and neither can stop the start.
class LaunchSteps : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    test::FakeProcessList processes;
    test::FakeProcessStarter starter;
    test::FakeRegistry registry;
    std::filesystem::path const version = temp / "Local" / "Roblox" / "Versions" / "version-1";
    std::filesystem::path const settings_xml = temp / "Local" / "Roblox" / "GlobalBasicSettings_13.xml";

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string())
            .set("LOCALAPPDATA", (temp / "Local").string())
            .set("ProgramFiles(x86)", (temp / "Program Files (x86)").string())
            .set("WINEPREFIX", (temp / "prefix").string());
        test::write_file(version / "RobloxPlayerBeta.exe", "MZ");
        core::Perf perf;
        perf.flags = { { "FFlagDebugSkyGray", "true" } };
        perf.fpsCap = 144;
        ASSERT_TRUE(core::save_perf(perf));
    }

    std::expected<void, std::string> launch()
    {
        client::Platform system { platform::process_environment(), processes, starter, registry, "" };
        return client::launch_player("roblox://x", app::system_launch_steps(), system);
    }
};

TEST_F(LaunchSteps, WriteTheFlagFileAndTheCapBeforeTheStart)
{
    test::write_file(settings_xml, "<int name=\"FramerateCap\">60</int>");
    ASSERT_TRUE(launch());
    EXPECT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(test::read_file(version / "ClientSettings" / "ClientAppSettings.json"),
        "{\n  \"FFlagDebugSkyGray\": \"true\"\n}");
    EXPECT_EQ(test::read_file(settings_xml), "<int name=\"FramerateCap\">144</int>");
}

TEST_F(LaunchSteps, FailedStepsDoNotStopTheStart)
{
    // No settings file for the cap, and a file where the flag folder should be.
    test::write_file(version / "ClientSettings", "in the way");
    ASSERT_TRUE(launch());
    EXPECT_EQ(starter.started.size(), 1u);
    EXPECT_FALSE(std::filesystem::exists(settings_xml));
}

} // namespace
