/*
 * Tests that app::ClientReturn starts one background apply when a look first finds the client,
 * when it finds it again after an absence, or when a change was stored without a client. Looks are
 * fed in through seen(), and the steps given to the constructor are fakes. Returns queues the
 * started work until run(), so a test can tell starting an apply from carrying it out; the last
 * test counts starts from several threads instead.
 */
#include "app/client_return.h"

#include <gtest/gtest.h>

#include <functional>
#include <latch>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace {

// The client's return with its background work kept until the test runs it.
struct Returns {
    // Work handed over by the steps, held back until run().
    std::vector<std::function<void()>> waiting;
    int applies = 0;
    // What the fake apply answers; false stands for an apply that had nothing to do.
    bool change_pending = true;
    bool stored_without_client = false;
    int announced = 0;

    // The steps capture this object by pointer, so it must stay in place and outlive the
    // ClientReturn built from them.
    app::ClientReturnSteps steps()
    {
        return {
            .in_background = [this](std::function<void()> work) { waiting.push_back(std::move(work)); },
            .take_change_stored_without_client = [this] { return std::exchange(stored_without_client, false); },
            .apply_pending_change =
                [this] {
                    ++applies;
                    return change_pending;
                },
            .announce = [this] { ++announced; },
        };
    }

    // Runs what was started; how many there were.
    std::size_t run()
    {
        auto const started = waiting.size();
        // Empties the queue before running it, so work that queues more does not disturb the loop;
        // the new items wait for the next run().
        for (auto& work : std::exchange(waiting, {}))
            work();
        return started;
    }
};

TEST(ClientReturn, OneApplyWhenTheClientIsFirstFoundAndOneAtEachReturn)
{
    struct Case {
        char const* name;
        std::vector<bool> looks;
        std::size_t applies;
    };
    // In the last row looks 1, 3 and 6 find the client after it was unknown or gone, which makes
    // three applies.
    Case const cases[] = {
        { "found at start", { true, true, true }, 1 },
        { "never found", { false, false }, 0 },
        { "found after a start without it", { false, false, true, true }, 1 },
        { "away and back twice", { true, false, true, false, false, true }, 3 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        Returns returns;
        app::ClientReturn client(returns.steps());
        for (bool const installed : c.looks)
            client.seen(installed);
        EXPECT_EQ(returns.applies, 0) << "nothing is applied on the looking thread";
        EXPECT_EQ(returns.run(), c.applies);
        EXPECT_EQ(returns.applies, static_cast<int>(c.applies));
        EXPECT_EQ(returns.announced, static_cast<int>(c.applies));
    }
}

// A client away for less than the time between two looks is never seen gone; what was changed
// meanwhile still reaches it, once.
TEST(ClientReturn, AChangeStoredWithoutAClientIsAppliedAtTheNextLookThatFindsOne)
{
    Returns returns;
    app::ClientReturn client(returns.steps());
    // Uses up the apply of the first find, so that the later counts come from the stored change
    // alone.
    client.seen(true);
    EXPECT_EQ(returns.run(), 1u);
    returns.stored_without_client = true;
    // The first look takes the stored change and clears it, so the second starts nothing.
    client.seen(true);
    client.seen(true);
    EXPECT_EQ(returns.run(), 1u);

    // Taken when the client is found, not by looks that find none.
    returns.stored_without_client = true;
    client.seen(false);
    EXPECT_EQ(returns.run(), 0u);
    EXPECT_TRUE(returns.stored_without_client);
    // Both reasons hold at this look, a return and a stored change, yet only one apply may start.
    client.seen(true);
    EXPECT_EQ(returns.run(), 1u);
    EXPECT_FALSE(returns.stored_without_client);
}

TEST(ClientReturn, PagesHearOnlyOfAnApplyThatRan)
{
    Returns returns;
    returns.change_pending = false;
    app::ClientReturn client(returns.steps());
    client.seen(true);
    EXPECT_EQ(returns.run(), 1u);
    EXPECT_EQ(returns.announced, 0);
}

TEST(ClientReturn, LooksAtOnceThatFindTheClientBackStartOneApply)
{
    for (int round = 0; round < 50; ++round) {
        std::mutex started_mutex;
        int started = 0;
        app::ClientReturn client({
            .in_background =
                [&](std::function<void()>) {
                    // The step may be called from any of the looking threads, so the count needs
                    // the lock.
                    std::lock_guard lock(started_mutex);
                    ++started;
                },
            .take_change_stored_without_client = [] { return false; },
            .apply_pending_change = [] { return true; },
            .announce = [] {},
        });
        client.seen(false);
        // Releases all four threads together to make their looks overlap; the count must match the
        // number of threads, or they would wait for ever.
        std::latch look(4);
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&] {
                look.arrive_and_wait();
                client.seen(true);
            });
        }
        for (auto& thread : threads)
            thread.join();
        // Read without the lock because every thread has been joined.
        ASSERT_EQ(started, 1) << "round " << round;
    }
}

} // namespace
