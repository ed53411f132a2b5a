#include "platform/parallel_steps.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace platform {

void for_each_step(std::size_t count, std::function<void(std::size_t)> const& step)
{
    // Threads here mostly sleep in a flush, so there can be many more than cores: the disk takes
    // a deeper queue of flushes in little more time than a shallow one (10,000 files: 6.7 s with
    // 8 threads, 4.3 s with 64).
    constexpr std::size_t STEPS_PER_THREAD = 16;
    constexpr std::size_t MAX_THREADS = 64;
    for_each_step_on(std::min(MAX_THREADS, count / STEPS_PER_THREAD), count, step);
}

void for_each_step_on(std::size_t threads, std::size_t count, std::function<void(std::size_t)> const& step)
{
    threads = std::min(threads, count);
    std::atomic<std::size_t> next { 0 };
    auto const work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;)
            step(i);
    };
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < threads; ++i) {
        try {
            helpers.emplace_back(work);
        } catch (std::system_error const&) {
            break; // fewer threads do the same steps
        }
    }
    work();
}

void for_each_step_reporting(std::size_t threads, std::size_t count, std::function<void(std::size_t)> const& step,
    std::function<void(std::size_t finished_steps)> const& finished)
{
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t returned = 0; // guarded by mutex
    auto const work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            step(i);
            {
                std::lock_guard lock(mutex);
                ++returned;
            }
            changed.notify_one();
        }
    };
    std::vector<std::jthread> helpers;
    for (std::size_t i = 0; i < std::min(threads, count); ++i) {
        try {
            helpers.emplace_back(work);
        } catch (std::system_error const&) {
            break; // fewer threads do the same steps
        }
    }
    if (helpers.empty()) {
        for (std::size_t i = 0; i < count; ++i) {
            step(i);
            finished(i + 1);
        }
        return;
    }
    for (std::size_t told = 0; told < count;) {
        std::size_t now = 0;
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return returned > told; });
            now = returned;
        }
        while (told < now)
            finished(++told);
    }
}

} // namespace platform
