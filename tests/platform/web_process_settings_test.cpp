#include "platform/linux/processes/captured_run.h"
#include "platform/linux/processes/spawn.h"
#include "platform/web_process_settings.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace {

using namespace std::chrono_literals;

// What a program started the way the game is started finds in its environment, and the same for
// a system tool whose output is read.
struct ChildEnvironments {
    std::string started;
    std::string captured;
};

ChildEnvironments child_environments(std::filesystem::path const& folder)
{
    auto const written = folder / "environment";
    std::filesystem::remove(written);
    // The file is written whole under another name, then renamed, so it is read only complete.
    auto started = platform::detail::spawn_detached(
        { "/bin/sh", { "sh", "-c", "env > \"$0.part\" && mv \"$0.part\" \"$0\"", written.string() }, std::nullopt, 0,
            platform::StandardStreams::Discarded });
    EXPECT_TRUE(started.has_value());
    for (int wait = 0; wait < 500 && !std::filesystem::exists(written); ++wait)
        std::this_thread::sleep_for(10ms);
    std::ifstream file(written);
    std::stringstream text;
    text << file.rdbuf();
    auto captured = platform::detail::run_captured("/usr/bin/env", {}, 5s);
    EXPECT_TRUE(captured.has_value());
    return { "\n" + text.str(), "\n" + (captured ? captured->output : std::string {}) };
}

// Runs once per process: the settings are made, and the environment for started programs taken,
// once, before any thread, in the program.
TEST(WebProcessSettings, ReachesWebKitsProcessesThroughTheEnvironmentButNoProgramThisOneStarts)
{
    test::TempDir folder;
    test::EnvGuard environment;
    environment.set("VASK_TEST_MARKER", "kept");
    environment.set("DESKTOP_STARTUP_ID", "launcher-4242_TIME1700000000");
    // A user's own setting is left as it is, for every process; a missing one is made for the
    // processes WebKit starts with this environment.
    environment.set("GLIBC_TUNABLES", "glibc.malloc.perturb=0");
    environment.unset("JSC_useBaselineJIT");
    platform::tune_web_processes();
    EXPECT_STREQ(std::getenv("GLIBC_TUNABLES"), "glibc.malloc.perturb=0");
    EXPECT_STREQ(std::getenv("JSC_useBaselineJIT"), "0");

    // What changes the environment later (the window shell, as it opens) reaches no program started here.
    environment.set("VASK_TEST_MARKER", "changed");
    environment.set("VASK_TEST_LATER", "set");
    auto const children = child_environments(folder.path());
    for (auto const& seen : { children.started, children.captured }) {
        EXPECT_NE(seen.find("\nGLIBC_TUNABLES=glibc.malloc.perturb=0\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("\nJSC_useBaselineJIT="), std::string::npos) << seen;
        EXPECT_NE(seen.find("\nVASK_TEST_MARKER=kept\n"), std::string::npos) << seen;
        EXPECT_EQ(seen.find("\nVASK_TEST_LATER="), std::string::npos) << seen;
        EXPECT_EQ(seen.find("\nDESKTOP_STARTUP_ID="), std::string::npos) << seen;
    }
    EXPECT_NE(children.captured.find("\nLC_ALL=C\n"), std::string::npos);
}

} // namespace
