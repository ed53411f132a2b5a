#pragma once

#include "core/clock.h"

#include <chrono>
#include <cstdint>
#include <functional>

namespace test {

// Time that moves only when the test, or a sleep, moves it. Sleeping advances both clocks and
// then calls `on_sleep`, so a loop under test can be stopped or inspected between its rounds.
struct FakeClock final : core::Clock {
    std::uint64_t unix_seconds = 1'700'000'000;
    std::chrono::steady_clock::time_point steady {};
    std::function<void()> on_sleep;

    std::uint64_t unix_now() const override { return unix_seconds; }
    std::chrono::steady_clock::time_point steady_now() const override { return steady; }
    void sleep_for(std::chrono::milliseconds duration) override
    {
        steady += duration;
        auto const whole = std::chrono::duration_cast<std::chrono::seconds>(steady.time_since_epoch()).count();
        auto const before
            = std::chrono::duration_cast<std::chrono::seconds>((steady - duration).time_since_epoch()).count();
        unix_seconds += static_cast<std::uint64_t>(whole - before);
        if (on_sleep)
            on_sleep();
    }
};

} // namespace test
