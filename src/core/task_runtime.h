#pragma once

#include <exception>
#include <expected>
#include <functional>
#include <future>
#include <string>
#include <type_traits>
#include <utility>

// The async run time of the command layer: a pool of task workers on which every task command
// runs, and a separate, smaller pool of blocking workers for the few long steps that task bodies
// hand on and wait for. Both pools are built on first use and live until the process ends: they
// are never joined, so ending the program cuts off a task wherever it is instead of waiting.
namespace core {

// Task workers at most. Task bodies wait on the network synchronously (up to a minute per
// request), so the pool may grow far larger than the processor count: enough that the front end's
// polling and a page's worth of requests to a service that does not answer still leave workers
// free for commands that only touch local files. Workers start only as tasks need them.
inline constexpr unsigned TASK_WORKERS = 64;

// Blocking workers: the cloud copy build, load and undo (serialised by their own lock), the
// colour preview and the ping. A task waits for its step here, so the two pools must never be
// the same, or tasks waiting for steps could hold every worker that the steps need.
[[nodiscard]] unsigned blocking_worker_count();

// Starts `task` on a task worker and returns at once; nothing waits for it or cancels it. Any
// number of tasks run at once and finish in whatever order their work allows. A task must not
// let an exception escape: the run time catches it and drops it.
void spawn_task(std::move_only_function<void()> task);

// Queues `step` on a blocking worker.
void post_blocking(std::move_only_function<void()> step);

// The message of a blocking step that ended by an internal fault instead of returning.
[[nodiscard]] std::string blocking_fault_text(std::exception_ptr const&);

// Runs `step` on a blocking worker and waits for its result. Call it from a task worker only,
// never from a blocking worker (which could wait for itself) nor from the main thread (which
// must stay free for the windows). An exception that leaves `step` becomes the error text.
template<class Step>
[[nodiscard]] auto run_blocking(Step step) -> std::expected<std::invoke_result_t<Step&>, std::string>
{
    using Result = std::invoke_result_t<Step&>;
    std::promise<Result> promise;
    auto future = promise.get_future();
    post_blocking([&promise, &step] {
        try {
            if constexpr (std::is_void_v<Result>) {
                step();
                promise.set_value();
            } else {
                promise.set_value(step());
            }
        } catch (...) {
            promise.set_exception(std::current_exception());
        }
    });
    try {
        if constexpr (std::is_void_v<Result>) {
            future.get();
            return {};
        } else {
            return future.get();
        }
    } catch (...) {
        return std::unexpected(blocking_fault_text(std::current_exception()));
    }
}

} // namespace core
