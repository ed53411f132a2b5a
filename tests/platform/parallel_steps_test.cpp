#include "platform/parallel_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(StepsReporting, TellsEachFinishedStepInOrderOnTheCallingThreadWhileOthersStillRun)
{
    // Every step but the last waits until the finish of the step after it has been told, so the
    // steps end last first, and each is told before the next one ends: nothing is saved up for
    // the end. A broken order would leave a step waiting; the waits are bounded so that the test
    // fails rather than hangs.
    constexpr std::size_t COUNT = 6;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::size_t> told; // guarded by mutex
    std::vector<std::size_t> ended; // guarded by mutex
    std::vector<std::thread::id> telling_threads; // guarded by mutex
    bool timed_out = false; // guarded by mutex
    auto const caller = std::this_thread::get_id();

    platform::for_each_step_reporting(
        COUNT, COUNT,
        [&](std::size_t step) {
            std::unique_lock lock(mutex);
            std::size_t const after = COUNT - 1 - step; // steps that end before this one
            if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return told.size() >= after; }))
                timed_out = true;
            ended.push_back(step);
        },
        [&](std::size_t finished) {
            std::lock_guard lock(mutex);
            told.push_back(finished);
            telling_threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        });

    std::lock_guard lock(mutex);
    EXPECT_FALSE(timed_out);
    EXPECT_EQ(told, (std::vector<std::size_t> { 1, 2, 3, 4, 5, 6 }));
    EXPECT_EQ(ended, (std::vector<std::size_t> { 5, 4, 3, 2, 1, 0 }));
    EXPECT_EQ(telling_threads, std::vector<std::thread::id>(COUNT, caller));
}

TEST(StepsReporting, WithoutHelpersTakesEveryStepItselfTellingAfterEach)
{
    std::vector<std::string> seen;
    auto const caller = std::this_thread::get_id();
    bool elsewhere = false;
    platform::for_each_step_reporting(
        0, 3,
        [&](std::size_t step) {
            elsewhere = elsewhere || std::this_thread::get_id() != caller;
            seen.push_back("step " + std::to_string(step));
        },
        [&](std::size_t finished) { seen.push_back("told " + std::to_string(finished)); });
    EXPECT_FALSE(elsewhere);
    EXPECT_EQ(seen, (std::vector<std::string> { "step 0", "told 1", "step 1", "told 2", "step 2", "told 3" }));

    seen.clear();
    platform::for_each_step_reporting(
        4, 0, [&](std::size_t) { seen.push_back("step"); }, [&](std::size_t) { seen.push_back("told"); });
    EXPECT_TRUE(seen.empty());
}

TEST(StepsMeasured, TellsEveryAdvanceOnTheCallingThreadWhileItsStepStillRuns)
{
    // Each step advances three times and, after each advance, waits until the calling thread has
    // told it: the advances of steps that run side by side are told as they come, one by one,
    // rather than when the steps end. The waits are bounded so that the test fails, not hangs.
    constexpr std::size_t COUNT = 4;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> told; // guarded by mutex
    std::vector<std::thread::id> telling_threads; // guarded by mutex
    bool timed_out = false; // guarded by mutex
    auto const caller = std::this_thread::get_id();

    platform::for_each_step_measured(
        COUNT, COUNT,
        [&](std::size_t step, platform::Advance const& advance) {
            for (std::uint64_t units : { 1, 10, 100 }) {
                std::size_t before = 0;
                {
                    std::lock_guard lock(mutex);
                    before = told.size();
                }
                advance(units * (step + 1));
                std::unique_lock lock(mutex);
                if (!changed.wait_for(lock, std::chrono::seconds(20), [&] { return told.size() > before; }))
                    timed_out = true;
            }
        },
        [&](std::uint64_t units) {
            std::lock_guard lock(mutex);
            told.push_back(units);
            telling_threads.push_back(std::this_thread::get_id());
            changed.notify_all();
        });

    std::lock_guard lock(mutex);
    EXPECT_FALSE(timed_out);
    ASSERT_EQ(told.size(), 3 * COUNT);
    EXPECT_EQ(told.back(), 111u * (1 + 2 + 3 + 4));
    EXPECT_EQ(telling_threads, std::vector<std::thread::id>(3 * COUNT, caller));

    // Without helpers the calling thread takes the steps and tells each advance as it is made.
    std::vector<std::string> seen;
    platform::for_each_step_measured(
        0, 2,
        [&](std::size_t step, platform::Advance const& advance) {
            seen.push_back("step " + std::to_string(step));
            advance(5);
            advance(2);
        },
        [&](std::uint64_t units) { seen.push_back("told " + std::to_string(units)); });
    EXPECT_EQ(seen, (std::vector<std::string> { "step 0", "told 5", "told 7", "step 1", "told 12", "told 14" }));
}

} // namespace
