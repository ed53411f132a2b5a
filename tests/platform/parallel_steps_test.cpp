#include "platform/parallel_steps.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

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

    // No steps: nothing runs and nothing is told.
    seen.clear();
    platform::for_each_step_measured(
        4, 0, [&](std::size_t, platform::Advance const&) { seen.push_back("step"); },
        [&](std::uint64_t) { seen.push_back("told"); });
    EXPECT_TRUE(seen.empty());
}

} // namespace
