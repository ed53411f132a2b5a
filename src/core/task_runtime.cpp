#include "core/task_runtime.h"

#include <asio/post.hpp>
#include <asio/thread_pool.hpp>

#include <algorithm>
#include <thread>

namespace core {

namespace {

// Deliberately never destroyed: the destructor of a pool joins its threads, which would make the
// end of the program wait for the slowest task.
asio::thread_pool& task_pool()
{
    static auto* pool = new asio::thread_pool(TASK_WORKERS);
    return *pool;
}

asio::thread_pool& blocking_pool()
{
    static auto* pool = new asio::thread_pool(blocking_worker_count());
    return *pool;
}

} // namespace

unsigned blocking_worker_count()
{
    return std::clamp(std::thread::hardware_concurrency(), 4u, 16u);
}

void spawn_task(std::move_only_function<void()> task)
{
    asio::post(task_pool(), [task = std::move(task)]() mutable {
        // An exception here would end the worker thread and with it the whole process.
        try {
            task();
        } catch (...) { }
    });
}

void post_blocking(std::move_only_function<void()> step)
{
    asio::post(blocking_pool(), [step = std::move(step)]() mutable {
        try {
            step();
        } catch (...) { }
    });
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
