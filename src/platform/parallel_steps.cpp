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

void for_each_step_measured(std::size_t threads, std::size_t count,
    std::function<void(std::size_t, Advance const&)> const& step,
    std::function<void(std::uint64_t units_so_far)> const& progressed)
{
    std::atomic<std::size_t> next { 0 };
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::uint64_t> advances; // guarded by mutex: made and not yet told
    std::size_t returned = 0; // guarded by mutex
    Advance const advance = [&](std::uint64_t units) {
        {
            std::lock_guard lock(mutex);
            advances.push_back(units);
        }
        changed.notify_one();
    };
    auto const work = [&] {
        for (std::size_t i; (i = next.fetch_add(1)) < count;) {
            step(i, advance);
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
    std::uint64_t sum = 0;
    if (helpers.empty()) {
        Advance const here = [&](std::uint64_t units) { progressed(sum += units); };
        for (std::size_t i = 0; i < count; ++i)
            step(i, here);
        return;
    }
    std::vector<std::uint64_t> taken;
    for (bool all_returned = false; !all_returned;) {
        {
            std::unique_lock lock(mutex);
            changed.wait(lock, [&] { return !advances.empty() || returned == count; });
            taken.swap(advances);
            all_returned = returned == count;
        }
        for (auto const units : taken)
            progressed(sum += units);
        taken.clear();
    }
}

} // namespace platform
