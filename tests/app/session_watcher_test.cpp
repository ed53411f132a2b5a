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

    processes.processes = { { 10, "RobloxPlayerBeta.exe", 0 } };
    EXPECT_FALSE(deps.client_running());
    processes.processes.push_back({ 11, "standin.EXE", 0 });
    EXPECT_TRUE(deps.client_running());
}
