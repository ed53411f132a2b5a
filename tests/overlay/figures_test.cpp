/*
 * Checks how raw readings turn into the panel's figures: processor share, memory in mebibytes,
 * ping, and the JSON text built from them. The processor test writes a stat file, reads it through
 * the system load and feeds one CpuLoad, which keeps the last reading, so the order of its steps
 * matters. The other tests call conversions that need only their arguments.
 */
#include "overlay/figures.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(CpuLoad, CountsBusyTimeBetweenReadingsOfStat)
{
    test::TempDir proc;
    auto const load = platform::make_system_load(proc.path());
    overlay::CpuLoad cpu;
    struct Step {
        char const* name;
        char const* stat; // user nice system idle iowait
        std::uint32_t percent;
    };
    // Busy time is the total less idle and iowait. In the second step busy rises by 400 - 300 =
    // 100 and the total by 1150 - 1000 = 150, so 66.6 is cut to 66. In the last, busy rises by 80
    // over a total of 60 and is capped at 100.
    Step const steps[] = {
        { "the first reading is the average since the system started", "cpu 100 0 200 600 100\n", 30 },
        { "then the time since the last reading", "cpu 150 0 250 650 100\n", 66 },
        { "no time passed", "cpu 150 0 250 650 100\n", 0 },
        { "only idle time passed", "cpu 150 0 250 750 110\n", 0 },
        { "counters went backwards", "cpu 10 0 20 30 0\n", 0 },
        { "and go on from there", "cpu 20 0 20 30 0\n", 100 },
        { "idle time went backwards while the total went on", "cpu 100 0 20 10 0\n", 100 },
    };
    for (auto const& step : steps) {
        SCOPED_TRACE(step.name);
        test::write_file(proc / "stat", step.stat);
        EXPECT_EQ(cpu.next(load->cpu_times()), step.percent);
    }
    // A reading that failed gives 0 and keeps the last one for the next.
    EXPECT_EQ(cpu.next(std::nullopt), 0u);
    // Against the kept reading only iowait rose, so 0 of 10 is busy. Had that reading been
    // dropped, the average 120 / 140 would give 85.
    test::write_file(proc / "stat", "cpu 100 0 20 10 10\n");
    EXPECT_EQ(cpu.next(load->cpu_times()), 0u);
}

TEST(Figures, MemoryInWholeMebibytes)
{
    overlay::Figures figures;
    // The extra 1048575 bytes are one short of a mebibyte and are cut off.
    overlay::set_memory(figures, platform::MemoryFigures { 16ull * 1024 * 1048576 + 1048575, 4ull * 1024 * 1048576 });
    EXPECT_EQ(figures.ram_total, 16384u);
    EXPECT_EQ(figures.ram_used, 12288u);
    // More available than in total (figures read at different moments) is nothing in use.
    overlay::set_memory(figures, platform::MemoryFigures { 1048576, 2 * 1048576 });
    EXPECT_EQ(figures.ram_used, 0u);
    overlay::set_memory(figures, std::nullopt);
    EXPECT_EQ(figures.ram_total, 0u);
}

TEST(Figures, PingOnlyWhileTheGameRuns)
{
    // The stored ping is one above the real one, so that 0 can mean none.
    EXPECT_EQ(overlay::ping_for_panel(0, true), std::nullopt);
    EXPECT_EQ(overlay::ping_for_panel(1, true), 0u);
    EXPECT_EQ(overlay::ping_for_panel(43, true), 42u);
    EXPECT_EQ(overlay::ping_for_panel(43, false), std::nullopt);
}

TEST(Figures, StatsKeepTheirKeyOrderAndNulls)
{
    overlay::Figures figures;
    EXPECT_EQ(overlay::stats_json(figures).dump(),
        R"({"cpu":0,"ramUsed":0,"ramTotal":0,"gpu":null,"gpuTemp":null,"ping":null,"pingDirect":false,)"
        R"("session":0,"fpsCap":null,"playing":false})");
    figures = { 12, 3000, 16000, 40, 65, 23, true, 3725, 144, true };
    EXPECT_EQ(overlay::stats_json(figures).dump(),
        R"({"cpu":12,"ramUsed":3000,"ramTotal":16000,"gpu":40,"gpuTemp":65,"ping":23,"pingDirect":true,)"
        R"("session":3725,"fpsCap":144,"playing":true})");
}

} // namespace
