#include "perf/closable_apps.h"

#include "support/fake_process_list.h"

#include <gtest/gtest.h>

namespace {

TEST(ClosableApps, ListsTheUsersOwnProgramsOnceEach)
{
    constexpr std::uint32_t ME = 1000;
    test::FakeProcessList processes;
    processes.processes = {
        { 10, "discord.exe", ME },
        { 11, "Steam.EXE", ME },
        { 12, "Discord.exe", ME },       // differs only in case: the first listed spelling stays
        { 13, "svchost.exe", ME },       // the system's own
        { 14, "RobloxPlayerBeta.exe", ME }, // the game client
        { 15, "Vask.exe", ME },           // this program
        { 16, "obs64.exe", 0 },          // another user's
        { 17, "bash", ME },              // not a Windows program
        { 18, "Zed.exe", ME },
        { 19, "a.exe.bak", ME },
        { 20, "MsEdgeWebView2.exe", ME },
        { 21, ".exe", ME },
    };
    EXPECT_EQ(perf::closable_apps(processes, ME), (std::vector<std::string> { ".exe", "discord.exe", "Steam.EXE", "Zed.exe" }));
}

TEST(ClosableApps, NoProcessesGiveAnEmptyList)
{
    test::FakeProcessList processes;
    EXPECT_TRUE(perf::closable_apps(processes, 1000).empty());
}

} // namespace
