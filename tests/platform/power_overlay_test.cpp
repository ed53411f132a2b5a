#include "platform/power_overlay.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

// A stand-in for the power-profiles tool: "get" prints the profile in `state`, "set" stores it;
// every call is logged. `state` holding "fail" makes every call fail, as without the daemon.
class PowerProfilesTool : public ::testing::Test {
protected:
    test::TempDir dir;
    std::filesystem::path const tool = dir / "powerprofilesctl";
    std::filesystem::path const state = dir / "state";
    std::filesystem::path const log = dir / "log";

    void SetUp() override
    {
        test::write_file(tool,
            "#!/bin/sh\necho \"$@\" >> '" + log.string()
                + "'\n"
                  "grep -q fail '"
                + state.string()
                + "' && exit 1\n"
                  "case \"$1\" in get) cat '"
                + state.string() + "';; set) printf '%s\\n' \"$2\" > '" + state.string() + "';; esac\n");
        ::chmod(tool.c_str(), 0755);
    }
};

TEST_F(PowerProfilesTool, ReadsAndSetsTheProfileAsAPowerMode)
{
    test::write_file(state, "balanced\n");
    auto const power = platform::power_overlay_at(tool);
    EXPECT_EQ(power->effective(), platform::BALANCED_SCHEME);
    EXPECT_TRUE(power->set_active(platform::BEST_PERFORMANCE_SCHEME));
    EXPECT_EQ(test::read_file(state), "performance\n");
    EXPECT_EQ(power->effective(), platform::BEST_PERFORMANCE_SCHEME);
    EXPECT_TRUE(power->set_active(platform::POWER_SAVER_SCHEME));
    EXPECT_EQ(power->effective(), platform::POWER_SAVER_SCHEME);

    // A mode with no profile is not set, and the tool is not even asked.
    auto const calls = test::read_file(log);
    EXPECT_FALSE(power->set_active(platform::PowerScheme { 1, 2, 3, { 4, 5, 6, 7, 8, 9, 10, 11 } }));
    EXPECT_EQ(test::read_file(log), calls);
    EXPECT_EQ(calls, "get\nset performance\nget\nset power-saver\nget\n");
}

TEST_F(PowerProfilesTool, UnknownProfilesAFailingToolAndNoToolChangeNothing)
{
    test::write_file(state, "turbo\n");
    auto const power = platform::power_overlay_at(tool);
    EXPECT_EQ(power->effective(), std::nullopt);

    test::write_file(state, "fail\n");
    EXPECT_EQ(power->effective(), std::nullopt);
    EXPECT_FALSE(power->set_active(platform::BEST_PERFORMANCE_SCHEME));

    for (auto const& missing : { dir / "no-such-tool", std::filesystem::path() }) {
        auto const none = platform::power_overlay_at(missing);
        EXPECT_EQ(none->effective(), std::nullopt);
        EXPECT_FALSE(none->set_active(platform::BEST_PERFORMANCE_SCHEME));
    }
}

} // namespace
