#include "core/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <mutex>
#include <system_error>
#include <thread>

namespace core {

namespace {

// A pool whose workers are started only when a task finds none free, up to its limit, and then
// kept. A pool of 64 started at once left 64 idle threads, each with its stack and, once it had
// run something, its own malloc arena, while a session rarely has more than a few tasks at once.
class Workers {
public:
    explicit Workers(unsigned limit)
        : m_limit(limit)
    {
    }

    void post(std::move_only_function<void()> work)
    {
        {
            std::lock_guard lock(m_mutex);
            ++m_queued;
            // Each queued piece of work has a free worker of its own, or a new one starts for it.
            if (m_queued > m_free && m_started < m_limit)
                start_worker();
        }
        asio::post(m_pool, [this, work = std::move(work)]() mutable {
            {
                std::lock_guard lock(m_mutex);
                --m_queued;
                --m_free;
            }
            // An exception here would end the worker thread and with it the whole process.
            try {
                work();
            } catch (...) { }
            work = nullptr;
            std::lock_guard lock(m_mutex);
            ++m_free;
        });
    }

private:
    // Called with the lock held.
    void start_worker()
    {
        try {
            std::thread([this] { m_pool.attach(); }).detach();
        } catch (std::system_error const&) {
            // The work waits for the workers there are; with none it could never run.
            if (m_started == 0) {
                --m_queued;
                throw;
            }
            return;
        }
        ++m_started;
        ++m_free;
    }

    unsigned const m_limit;
    asio::thread_pool m_pool { 0 };
    std::mutex m_mutex;
    unsigned m_started = 0;
    // Workers not running a piece of work, and work posted that no worker has taken yet.
    unsigned m_free = 0;
    unsigned m_queued = 0;
};

// Deliberately never destroyed: its workers are never joined, so ending the program does not
// wait for the slowest task.
Workers& task_pool()
{
    static auto* pool = new Workers(TASK_WORKERS);
    return *pool;
}

Workers& blocking_pool()
{
    static auto* pool = new Workers(blocking_worker_count());
    return *pool;
}

} // namespace

unsigned blocking_worker_count()
{
    return std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
}

void spawn_task(std::move_only_function<void()> task)
{
    task_pool().post(std::move(task));
}

void post_blocking(std::move_only_function<void()> step)
{
    blocking_pool().post(std::move(step));
}

std::string blocking_fault_text(std::exception_ptr const& fault)
{
    try {
        std::rethrow_exception(fault);
    } catch (std::exception const& error) {
        return std::string("A background step failed: ") + error.what();
    } catch (...) {
        return "A background step failed.";
    }
}

} // namespace core
