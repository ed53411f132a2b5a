#pragma once

#include <chrono>
#include <cstdint>

namespace core {

// Time as the program reads it. Loops that wait take a Clock so that tests can run them without
// waiting for real seconds.
class Clock {
public:
    virtual ~Clock() = default;
    // Whole seconds since the Unix epoch, for time stamps and cache ages.
    [[nodiscard]] virtual std::uint64_t unix_now() const = 0;
    // A monotonic reading, for elapsed-time limits.
    [[nodiscard]] virtual std::chrono::steady_clock::time_point steady_now() const = 0;
    virtual void sleep_for(std::chrono::milliseconds) = 0;
};

Clock& system_clock();

// The system clock's whole Unix seconds.
[[nodiscard]] std::uint64_t unix_now();

// Whole seconds since the Unix epoch, rounded down; 0 for any time before it.
[[nodiscard]] std::uint64_t unix_seconds(std::chrono::system_clock::time_point);

// Nanoseconds since the Unix epoch, for names that must be unique by time.
[[nodiscard]] std::uint64_t unix_nanos();

} // namespace core
