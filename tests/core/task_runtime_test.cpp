#include "core/task_runtime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <future>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>

#include <unistd.h>

namespace {

std::size_t process_threads()
{
    std::size_t count = 0;
    for ([[maybe_unused]] auto const& entry : std::filesystem::directory_iterator("/proc/self/task"))
        ++count;
    return count;
}

// Whether every thread but the calling one sleeps (a worker waiting for work, once its last task
// has returned).
bool others_asleep()
{
    auto const self = std::to_string(gettid());
    for (auto const& entry : std::filesystem::directory_iterator("/proc/self/task")) {
        if (entry.path().filename() == self)
            continue;
        std::ifstream stat(entry.path() / "stat");
        std::string line;
        std::getline(stat, line);
        auto const state = line.rfind(')');
        if (state != std::string::npos && state + 2 < line.size() && line[state + 2] == 'R')
            return false;
    }
    return true;
}

TEST(TaskRuntime, TasksRunAtOnceFarBeyondTheProcessorCount)
{
    // Every task waits until all have started: this only finishes when they run together, as
    // tasks waiting on the network do.
    unsigned const count = std::max(32u, 2 * std::thread::hardware_concurrency());
    ASSERT_LE(count, core::TASK_WORKERS);
    std::latch all_started(count);
    std::latch all_done(count);
    for (unsigned i = 0; i < count; ++i) {
        core::spawn_task([&] {
            all_started.arrive_and_wait();
            all_done.count_down();
        });
    }
    all_done.wait();
}

// In a process of its own: the pool is made on first use and other tests have used it here.
TEST(TaskRuntime, WorkersStartOnlyAsTasksNeedThem)
{
    auto const style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            auto const before = process_threads();
            // One task at a time, each after the last worker went back to waiting: one worker does.
            for (int i = 0; i < 20; ++i) {
                for (int wait = 0; wait < 10'000 && !others_asleep(); ++wait)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                std::promise<void> done;
                core::spawn_task([&] { done.set_value(); });
                done.get_future().wait();
            }
            auto const after_one_at_a_time = process_threads() - before;
            // Three at once need three, once the last worker is back to waiting (until then it is
            // busy, and a fourth would rightly be started).
            for (int wait = 0; wait < 10'000 && !others_asleep(); ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            std::latch together(3);
            std::latch finished(3);
            for (int i = 0; i < 3; ++i) {
                core::spawn_task([&] {
                    together.arrive_and_wait();
                    finished.count_down();
                });
            }
            finished.wait();
            auto const after_three = process_threads() - before;
            std::fprintf(stderr, "workers: %zu, then %zu\n", after_one_at_a_time, after_three);
            std::_Exit(after_one_at_a_time == 1 && after_three == 3 ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "workers: 1, then 3");
    GTEST_FLAG_SET(death_test_style, style);
}

TEST(TaskRuntime, TaskRunsOnAWorkerThread)
{
    std::promise<void> release;
    auto released = release.get_future().share();
    std::promise<std::thread::id> ran_on;
    auto ran_on_future = ran_on.get_future();
    core::spawn_task([&, released] {
        released.wait();
        ran_on.set_value(std::this_thread::get_id());
    });
    release.set_value();
    EXPECT_NE(ran_on_future.get(), std::this_thread::get_id());
}

TEST(TaskRuntime, EscapingExceptionDoesNotEndTheWorker)
{
    core::spawn_task([] { throw std::runtime_error("fault"); });
    std::promise<int> done;
    core::spawn_task([&] { done.set_value(7); });
    EXPECT_EQ(done.get_future().get(), 7);
}

TEST(TaskRuntime, RunBlockingGivesTheStepsResult)
{
    std::promise<std::expected<std::thread::id, std::string>> result;
    std::thread::id task_thread;
    core::spawn_task([&] {
        task_thread = std::this_thread::get_id();
        result.set_value(core::run_blocking([] { return std::this_thread::get_id(); }));
    });
    auto step = result.get_future().get();
    ASSERT_TRUE(step);
    EXPECT_NE(*step, task_thread);
}

TEST(TaskRuntime, RunBlockingOfVoidStep)
{
    int value = 0;
    auto done = core::run_blocking([&] { value = 5; });
    EXPECT_TRUE(done);
    EXPECT_EQ(value, 5);
}

TEST(TaskRuntime, StepEndedByAFaultBecomesItsText)
{
    auto result = core::run_blocking([]() -> int { throw std::runtime_error("the archive vanished"); });
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "A background step failed: the archive vanished");
}

TEST(TaskRuntime, BlockingStepsAreNotHeldUpByBusyTasks)
{
    // Every task worker but one waits for a blocking step; the steps still get workers of
    // their own and finish.
    unsigned const count = core::TASK_WORKERS - 1;
    std::latch steps_may_finish(1);
    std::latch done(count);
    std::atomic<unsigned> finished { 0 };
    for (unsigned i = 0; i < count; ++i) {
        core::spawn_task([&] {
            auto result = core::run_blocking([&] {
                steps_may_finish.wait();
                return 1u;
            });
            finished += result.value_or(0);
            done.count_down();
        });
    }
    steps_may_finish.count_down();
    done.wait();
    EXPECT_EQ(finished.load(), count);
}

} // namespace
