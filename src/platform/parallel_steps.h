#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

namespace platform {

// Runs `step(i)` for every i below `count`, on several threads when there are many, and returns
// when all have run. For steps that wait on the disk far more than they compute: a disk serves a
// few waiting steps at a time in little more time than one (flushes of several files go to the
// disk together, and where freed blocks are discarded at once every replaced or removed file
// waits for its discard). Each step touches only its own data. Any thread.
void for_each_step(std::size_t count, std::function<void(std::size_t)> const& step);

// Runs `step(i)` for every i below `count` on up to `threads` threads, the calling one among them
// (fewer when the system has no more to give), and returns when all have run. Any thread.
void for_each_step_on(std::size_t threads, std::size_t count, std::function<void(std::size_t)> const& step);

// Told by a step, from its own thread, that it has done `units` more of its work.
using Advance = std::function<void(std::uint64_t units)>;

// Runs `step(i)` for every i below `count` on up to `threads` helper threads (fewer when the system
// has no more to give), for steps that tell how far they have come as they go: each step is handed
// an `Advance`, and the calling thread meanwhile calls `progressed(sum)` once for every advance,
// with the units of all steps so far, in the order the advances were made, never two at once. It
// returns once every step has returned and every advance has been told; when no helper can be
// started, it takes the steps itself and tells each advance as it is made. For work whose steps
// run side by side and would otherwise all be told at their end, together: the telling stays on
// one thread, in order, and never holds up a step.
void for_each_step_measured(std::size_t threads, std::size_t count,
    std::function<void(std::size_t, Advance const&)> const& step,
    std::function<void(std::uint64_t units_so_far)> const& progressed);

} // namespace platform
