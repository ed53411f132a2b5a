/*
 * Checks the processor and memory figures read from a stat and a meminfo file. The first two tests
 * write each sample into a fresh temporary folder and point the reader there, so the expected
 * figures do not depend on the machine. A sample that cannot be used must give an empty optional,
 * not zeros. The last test takes a folder with neither file, then the default source, where only
 * relations between the figures can be checked.
 */
#include "platform/system_load.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(SystemLoad, ReadsProcessorTimesFromTheFirstLineOfStat)
{
    struct Case {
        char const* name;
        char const* stat;
        std::optional<platform::CpuTimes> times;
    };
    // In the first row idle is idle plus iowait, 400 + 50 = 450, and the total is the first eight
    // fields, 531; adding the guest fields would count that time twice.
    Case const cases[] = {
        // user nice system idle iowait irq softirq steal guest guest_nice: guest time is inside user.
        { "a current kernel", "cpu  10 20 30 400 50 6 7 8 90 100\ncpu0 1 2 3 4 5 6 7 8 9 10\n",
            platform::CpuTimes { 450, 531 } },
        { "an old kernel with four fields", "cpu 1 2 3 4\n", platform::CpuTimes { 4, 10 } },
        { "too few fields", "cpu 1 2 3\n", std::nullopt },
        { "a single processor's line first", "cpu0 1 2 3 4 5\n", std::nullopt },
        { "not numbers", "cpu  a b c d\n", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir proc;
        test::write_file(proc / "stat", c.stat);
        EXPECT_EQ(platform::make_system_load(proc.path())->cpu_times(), c.times);
    }
}

TEST(SystemLoad, ReadsMemoryFromMeminfo)
{
    struct Case {
        char const* name;
        char const* meminfo;
        std::optional<platform::MemoryFigures> memory;
    };
    // MemAvailable wins where present. Without it the figure is free + buffers + cached, 1000 +
    // 200 + 300 = 1500 kB, with SwapCached left out.
    Case const cases[] = {
        { "with MemAvailable",
            "MemTotal:       16384000 kB\nMemFree:         1000000 kB\nMemAvailable:    4096000 kB\n"
            "Buffers:           1000 kB\nCached:           2000 kB\n",
            platform::MemoryFigures { 16384000ull * 1024, 4096000ull * 1024 } },
        { "an old kernel without MemAvailable",
            "MemTotal: 8000 kB\nMemFree: 1000 kB\nBuffers: 200 kB\nCached: 300 kB\nSwapCached: 999 kB\n",
            platform::MemoryFigures { 8000 * 1024, 1500 * 1024 } },
        { "no total", "MemFree: 1000 kB\nMemAvailable: 1000 kB\n", std::nullopt },
        { "garbage", "MemTotal: lots\n", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir proc;
        test::write_file(proc / "meminfo", c.meminfo);
        EXPECT_EQ(platform::make_system_load(proc.path())->memory(), c.memory);
    }
}

TEST(SystemLoad, MissingFilesGiveNothingAndTheRealSystemGivesFigures)
{
    test::TempDir empty;
    auto const none = platform::make_system_load(empty.path());
    EXPECT_FALSE(none->cpu_times());
    EXPECT_FALSE(none->memory());

    auto const real = platform::make_system_load();
    auto const times = real->cpu_times();
    ASSERT_TRUE(times);
    // Strictly greater, because a running system has spent some time busy since boot.
    EXPECT_GT(times->total, times->idle);
    auto const memory = real->memory();
    ASSERT_TRUE(memory);
    EXPECT_GT(memory->total_bytes, 0u);
    EXPECT_LE(memory->available_bytes, memory->total_bytes);
}

} // namespace
