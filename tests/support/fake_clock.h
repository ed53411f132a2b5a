#pragma once

#include "core/clock.h"

#include <chrono>
#include <cstdint>

namespace test {

// Time that moves only when the test, or a sleep, moves it. A sleep advances the monotonic clock
// by its duration and the Unix clock by the whole seconds that passes.
struct FakeClock final : core::Clock {
    std::uint64_t unix_seconds = 1'700'000'000;
    std::chrono::steady_clock::time_point steady {};

    std::uint64_t unix_now() const override { return unix_seconds; }
    std::chrono::steady_clock::time_point steady_now() const override { return steady; }
    void sleep_for(std::chrono::milliseconds duration) override
    {
        steady += duration;
        m_part_of_second += duration;
        unix_seconds += static_cast<std::uint64_t>(m_part_of_second / std::chrono::seconds(1));
        m_part_of_second %= std::chrono::seconds(1);
    }

private:
    std::chrono::milliseconds m_part_of_second { 0 };
};

} // namespace test
