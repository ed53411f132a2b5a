/*
 * Runs the client_running step from build_watcher_deps over a fake process list and environment.
 * The step does more than answer: it compares each look with the one before, wakes the overlay and
 * ping threads when the client appears, and posts a status push when the client starts or ends.
 * The order and number of looks therefore matter, and each test builds its own deps to begin
 * without an earlier look. The wakes and the status listener are shared by the whole process, so
 * tests have to clear what they or others leave there.
 */
#include "app/session_watcher.h"
#include "app/status_push.h"
#include "net/ping_poller.h"
#include "overlay/values.h"

#include "support/fake_environment.h"
#include "support/fake_process_list.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>

TEST(SessionWatcherSteps, AnAutomationBuildMayWatchAStandInClientByName)
{
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_CLIENT_NAME"] = "StandIn.exe";
    test::FakeProcessList processes;
    auto const deps = app::build_watcher_deps(true, environment, processes);

    auto const user = platform::current_user_id();
    processes.processes = { { 10, "RobloxPlayerBeta.exe", user }, { 12, "StandIn.exe", user + 1 } };
    EXPECT_FALSE(deps.client_running());
    // The right user this time, and the name matches whatever the case of its letters.
    processes.processes.push_back({ 11, "standin.EXE", user });
    EXPECT_TRUE(deps.client_running());
}

TEST(SessionWatcherSteps, FindingTheClientWakesTheRestingOverlayAndPingThreadsOnce)
{
    using namespace std::chrono_literals;
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_CLIENT_NAME"] = "StandIn.exe";
    test::FakeProcessList processes;
    auto const deps = app::build_watcher_deps(true, environment, processes);
    processes.processes = { { 10, "StandIn.exe", platform::current_user_id() } };
    // Wakes left by other tests.
    overlay::rest_overlay(0ms);
    // A wake that is still pending ends the next rest at once, so these empty rests use it up
    // before the look under test.
    net::rest_ping(0ms);
    // The wake comes before anyone rests, so it has to be remembered until the rests below.
    ASSERT_TRUE(deps.client_running());
    auto const began = std::chrono::steady_clock::now();
    overlay::rest_overlay(120s);
    net::rest_ping(120s);
    // Both rests have to be cut short: a single one that ran its 120 seconds would already break
    // the 60 second bound.
    EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);

    // Later looks that still find it leave the threads be.
    ASSERT_TRUE(deps.client_running());
    auto const again = std::chrono::steady_clock::now();
    overlay::rest_overlay(50ms);
    net::rest_ping(50ms);
    // With no wake pending both rests run in full, 50 ms and 50 ms; a second wake would bring the
    // sum under 100.
    EXPECT_GE(std::chrono::steady_clock::now() - again, 100ms);
}

namespace {

// Keeps the posted work without running it, so a test can tell what was handed to the main thread
// from what was sent directly.
struct StatusListener final : shell::AppHandle {
    std::vector<std::function<void()>> posted;
    std::vector<std::string> events;
    std::string version() const override { return "0"; }
    void emit(std::string_view event, std::string payload) override
    {
        EXPECT_EQ(event, "status");
        events.push_back(std::move(payload));
    }
    void post_to_main(std::function<void()> work) override { posted.push_back(std::move(work)); }
};

TEST(SessionWatcherSteps, TheClientStartingOrEndingPushesTheStatusFromTheMainThread)
{
    test::FakeEnvironment environment;
    environment.variables["VASK_TEST_CLIENT_NAME"] = "StandIn.exe";
    test::FakeProcessList processes;
    auto const deps = app::build_watcher_deps(true, environment, processes);
    auto const listener = std::make_shared<StatusListener>();
    app::push_status_to(listener);
    auto const user = platform::current_user_id();
    // Puts one list of processes in place and takes one look at it. An unrelated process is always
    // there, so the list is never empty.
    auto look = [&](bool client) {
        processes.processes = { { 10, "bash", user } };
        if (client)
            processes.processes.push_back({ 11, "StandIn.exe", user });
        EXPECT_EQ(deps.client_running(), client);
    };

    // The pages asked at start; the first look tells them nothing new.
    look(true);
    look(true);
    EXPECT_TRUE(listener->posted.empty());
    look(false);
    look(false);
    look(true);
    // Five looks, found, found, gone, gone, found, hold two changes, and each change posts once.
    ASSERT_EQ(listener->posted.size(), 2u);
    // Nothing is sent from the watching side; the events appear only when the posted work runs.
    EXPECT_TRUE(listener->events.empty());
    for (auto& work : listener->posted)
        work();
    ASSERT_EQ(listener->events.size(), 2u);
    for (auto const& payload : listener->events) {
        auto const reply = nlohmann::json::parse(payload);
        EXPECT_TRUE(reply.contains("running") && reply.contains("installed") && reply.contains("handler")) << payload;
    }

    // Without a listener (a copy that only watches a session) nothing is sent.
    app::push_status_to({});
    // The last look found the client, so this one is a change that would have posted a third time.
    look(false);
    EXPECT_EQ(listener->posted.size(), 2u);
}

} // namespace
