#include "core/task_runtime.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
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
        std::unique_lock lock(m_mutex);
        m_waiting.push_back(std::move(work));
        // Each waiting piece of work has an idle worker of its own, or a new one starts for it.
        if (m_idle >= m_waiting.size() || m_started == m_limit) {
            m_wake.notify_one();
            return;
        }
        ++m_started;
        try {
            std::thread([this] { serve(); }).detach();
        } catch (std::system_error const&) {
            --m_started;
            // The work stays queued for the workers there are; with none it could never run.
            if (m_started == 0) {
                m_waiting.pop_back();
                throw;
            }
            m_wake.notify_one();
        }
    }

private:
    void serve()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            ++m_idle;
            m_wake.wait(lock, [this] { return !m_waiting.empty(); });
            --m_idle;
            auto work = std::move(m_waiting.front());
            m_waiting.pop_front();
            lock.unlock();
            // An exception here would end the worker thread and with it the whole process.
            try {
                work();
            } catch (...) { }
            work = nullptr;
            lock.lock();
        }
    }

    unsigned const m_limit;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<std::move_only_function<void()>> m_waiting;
    unsigned m_started = 0;
    std::size_t m_idle = 0;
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
