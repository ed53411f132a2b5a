#include "app/session_watcher.h"

#include "support/fake_environment.h"
#include "support/fake_process_list.h"

#include <gtest/gtest.h>

TEST(SessionWatcherSteps, AnAutomationBuildMayWatchAStandInClientByName)
{
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_CLIENT_NAME"] = "StandIn.exe";
    test::FakeProcessList processes;
    auto const deps = app::build_watcher_deps(true, environment, processes);

    auto const user = platform::current_user_id();
    processes.processes = { { 10, "RobloxPlayerBeta.exe", user }, { 12, "StandIn.exe", user + 1 } };
    EXPECT_FALSE(deps.client_running());
    processes.processes.push_back({ 11, "standin.EXE", user });
    EXPECT_TRUE(deps.client_running());
}
