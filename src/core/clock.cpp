/*
 * Answers the Clock interface from the standard clocks and the calling thread's sleep, and turns
 * system time into unsigned Unix counts that stop at 0 instead of wrapping.
 */
#include "core/clock.h"

#include <thread>

namespace core {

namespace {

class SystemClock final : public Clock {
public:
    // The qualifier is needed: without it the name would find this member, which would call itself
    // without end.
    std::uint64_t unix_now() const override { return core::unix_now(); }
    std::chrono::steady_clock::time_point steady_now() const override { return std::chrono::steady_clock::now(); }
    void sleep_for(std::chrono::milliseconds duration) override { std::this_thread::sleep_for(duration); }
};

} // namespace

Clock& system_clock()
{
    static SystemClock clock;
    return clock;
}

std::uint64_t unix_now()
{
    return unix_seconds(std::chrono::system_clock::now());
}

std::uint64_t unix_seconds(std::chrono::system_clock::time_point time)
{
    // Rounds towards the past, where duration_cast rounds towards zero: 1.9 s gives 1, and -0.5 s
    // gives -1, which then becomes 0.
    auto const seconds = std::chrono::floor<std::chrono::seconds>(time.time_since_epoch()).count();
    return seconds < 0 ? 0 : static_cast<std::uint64_t>(seconds);
}

std::uint64_t unix_nanos()
{
    auto const since_epoch = std::chrono::system_clock::now().time_since_epoch();
    auto const nanos = std::chrono::duration_cast<std::chrono::nanoseconds>(since_epoch).count();
    return nanos < 0 ? 0 : static_cast<std::uint64_t>(nanos);
}

} // namespace core
