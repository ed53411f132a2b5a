/*
 * Checks that unix_seconds turns a clock reading into whole seconds, with times before 1970 held
 * at 0.
 */
#include "core/clock.h"

#include <gtest/gtest.h>

TEST(Clock, UnixSecondsRoundDownAndStopAtTheEpoch)
{
    using namespace std::chrono;
    struct Case {
        char const* name;
        system_clock::duration since_epoch;
        std::uint64_t seconds;
    };
    // The result is unsigned, so a negative count would wrap to a huge number: 100 ms before the
    // epoch must give 0. After it the fraction is dropped, 1900 ms giving 1.
    Case const cases[] = {
        { "1969", -duration_cast<system_clock::duration>(days(200)), 0 },
        { "a moment before 1970", -duration_cast<system_clock::duration>(milliseconds(100)), 0 },
        { "the epoch", system_clock::duration::zero(), 0 },
        { "1.9 s after it", duration_cast<system_clock::duration>(milliseconds(1900)), 1 },
        { "2024-01-15T10:30:45", duration_cast<system_clock::duration>(seconds(1705314645)), 1705314645 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::unix_seconds(system_clock::time_point(c.since_epoch)), c.seconds);
    }
}
