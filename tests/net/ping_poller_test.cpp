/*
 * Tests the loop that keeps the newest server's latency in two atomics for others to read. One
 * ping_pass measures and stores once; ping_poller repeats passes, sleeping after each while a
 * client runs and resting while none does. All outside effects come in as steps, which PingScene
 * supplies and records, so most tests take no real time. The last test instead uses the real
 * rest_ping and wake_ping, which share a pending wake across the whole process.
 */
#include "net/ping_poller.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

namespace {

// The sleep and rest steps return at once and never end the loop. A test of ping_poller must
// therefore replace one of them with a step that throws.
struct PingScene {
    bool running = true;
    std::optional<std::string> server = "10.0.0.7";
    std::optional<net::Latency> latency = net::Latency { 23, true };
    std::vector<std::string> measured;
    std::vector<std::chrono::milliseconds> sleeps;
    std::vector<std::chrono::milliseconds> rests;

    net::PingPollerSteps steps()
    {
        return {
            .client_running = [this] { return running; },
            .newest_server = [this] { return server; },
            .measure =
                [this](std::string const& address) {
                    measured.push_back(address);
                    return latency;
                },
            .sleep = [this](std::chrono::milliseconds pause) { sleeps.push_back(pause); },
            .rest = [this](std::chrono::milliseconds longest) { rests.push_back(longest); },
        };
    }
};

TEST(PingPass, StoresTheLatencyOfTheNewestServerWhileTheClientRuns)
{
    // The stored ping is the latency plus one, since 0 means no reading: 23 ms is stored as 24 and
    // 0 ms as 1. The largest value stays as it is, because adding one would wrap it to 0.
    struct Case {
        char const* name;
        std::optional<std::string> server;
        std::optional<net::Latency> latency;
        std::uint32_t ping;
        bool direct;
    };
    Case const cases[] = {
        { "server answers", "10.0.0.7", net::Latency { 23, true }, 24, true },
        { "reply within 0 ms", "10.0.0.7", net::Latency { 0, true }, 1, true },
        { "neighbour answers", "10.0.0.7", net::Latency { 40, false }, 41, false },
        { "nobody answers", "10.0.0.7", std::nullopt, 0, false },
        { "no server logged", std::nullopt, net::Latency { 40, true }, 0, false },
        { "largest time", "10.0.0.7", net::Latency { 4294967295u, true }, 4294967295u, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        PingScene scene;
        scene.server = c.server;
        scene.latency = c.latency;
        // Both start at values no case expects, so a pass that stores nothing fails the checks.
        std::atomic<std::uint32_t> ping { 99 };
        std::atomic<bool> direct { !c.direct };
        net::ping_pass(scene.steps(), { ping, direct });
        EXPECT_EQ(ping.load(), c.ping);
        EXPECT_EQ(direct.load(), c.direct);
        EXPECT_EQ(scene.measured.size(), c.server ? 1u : 0u);
    }
}

TEST(PingPass, StoppedClientKeepsTheLastFigures)
{
    PingScene scene;
    std::atomic<std::uint32_t> ping { 0 };
    std::atomic<bool> direct { false };
    net::ping_pass(scene.steps(), { ping, direct });
    scene.running = false;
    // Had the second pass measured, it would have stored 0. The kept 24 and the single measurement
    // show that it stopped before that.
    scene.latency = std::nullopt;
    net::ping_pass(scene.steps(), { ping, direct });
    EXPECT_EQ(ping.load(), 24u);
    EXPECT_TRUE(direct.load());
    EXPECT_EQ(scene.measured.size(), 1u);
}

TEST(PingPoller, PassesAtOnceThenEveryFiveSeconds)
{
    PingScene scene;
    auto steps = scene.steps();
    // The sleeper ends the endless loop after its third pass.
    steps.sleep = [&](std::chrono::milliseconds pause) {
        // The exception passes through ping_poller and is the only way out of it. Three
        // measurements for three sleeps show that a pass comes before each sleep.
        scene.sleeps.push_back(pause);
        if (scene.sleeps.size() == 3)
            throw std::runtime_error("enough");
    };
    std::atomic<std::uint32_t> ping { 0 };
    std::atomic<bool> direct { false };
    EXPECT_THROW(net::ping_poller(steps, { ping, direct }), std::runtime_error);
    EXPECT_EQ(scene.measured.size(), 3u);
    EXPECT_EQ(scene.sleeps, (std::vector<std::chrono::milliseconds>(3, std::chrono::seconds(5))));
    EXPECT_TRUE(scene.rests.empty());
}

TEST(PingPoller, RestsUntilWokenWhileNoClientRunsAndPassesAgainOnceItDoes)
{
    PingScene scene;
    scene.running = false;
    auto steps = scene.steps();
    // The client starts during the second rest; the loop ends at the sleep after the pass that
    // found it.
    steps.rest = [&](std::chrono::milliseconds longest) {
        // The sequence is rest, rest, pass, sleep: no five-second sleep happens until the client
        // has been seen running.
        scene.rests.push_back(longest);
        if (scene.rests.size() == 2)
            scene.running = true;
    };
    steps.sleep = [&](std::chrono::milliseconds pause) {
        scene.sleeps.push_back(pause);
        throw std::runtime_error("enough");
    };
    std::atomic<std::uint32_t> ping { 0 };
    std::atomic<bool> direct { false };
    EXPECT_THROW(net::ping_poller(steps, { ping, direct }), std::runtime_error);
    EXPECT_EQ(scene.rests, (std::vector<std::chrono::milliseconds>(2, net::PING_REST_LOOK)));
    EXPECT_EQ(scene.sleeps, (std::vector<std::chrono::milliseconds> { net::PING_INTERVAL }));
    EXPECT_EQ(scene.measured.size(), 1u);
    EXPECT_EQ(ping.load(), 24u);
}

TEST(PingPoller, AWakeEndsTheRestAtOnceAlsoWhenItCameBeforeIt)
{
    using namespace std::chrono_literals;
    // A wake is remembered until a rest takes it, so a rest of no length clears it.
    net::rest_ping(0ms); // a wake left by another test
    for (bool before : { true, false }) {
        SCOPED_TRACE(before);
        auto const began = std::chrono::steady_clock::now();
        if (before)
            net::wake_ping();
        std::thread waker;
        // This wake may land before or during the rest; either must end it.
        if (!before)
            waker = std::thread([] { net::wake_ping(); });
        net::rest_ping(120s);
        // A thread still joinable when destroyed would terminate the program; in the first round
        // no thread was started.
        if (waker.joinable())
            waker.join();
        // The bound lies far above any scheduling delay, yet at half the 120 s that an unwoken
        // rest would last.
        EXPECT_LT(std::chrono::steady_clock::now() - began, 60s);
    }
}

} // namespace
