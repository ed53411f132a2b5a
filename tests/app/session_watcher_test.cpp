#include "app/session_watcher.h"
#include "overlay/values.h"

#include "support/fake_environment.h"
#include "support/fake_process_list.h"

#include <gtest/gtest.h>

#include <chrono>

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

TEST(SessionWatcherSteps, FindingTheClientWakesTheRestingOverlay)
{
    using namespace std::chrono_literals;
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_CLIENT_NAME"] = "StandIn.exe";
    test::FakeProcessList processes;
    auto const deps = app::build_watcher_deps(true, environment, processes);
    processes.processes = { { 10, "StandIn.exe", platform::current_user_id() } };
    overlay::rest_overlay(0ms); // a wake left by another test
    ASSERT_TRUE(deps.client_running());
    auto const began = std::chrono::steady_clock::now();
    overlay::rest_overlay(120s);
    EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
}
