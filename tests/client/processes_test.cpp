/*
 * Checks which entries of a process list count as a running game client. The whole name must
 * match, in any letter case, and the entry must belong to the user asked about. The lists are
 * filled in by hand, so a client running on the test machine has no say in the result.
 */
#include "client/processes.h"
#include "support/fake_process_list.h"

#include <gtest/gtest.h>

namespace {

TEST(RobloxRunning, KnowsTheClientByItsNameOnly)
{
    struct Case {
        std::string name;
        bool running;
    };
    Case const cases[] = {
        { "RobloxPlayerBeta.exe", true },
        { "ROBLOXPLAYERBETA.EXE", true },
        { "robloxplayerbeta.exe", true },
        { "RobloxPlayerBeta.exe2", false },
        { "RobloxPlayerBeta", false },
        { "RobloxPlayerBet", false },
        { "RobloxPlayerLauncher.exe", false },
        { "C:\\Roblox\\RobloxPlayerBeta.exe", false },
        { "RobloxPlayerBeta.ex\u00e9", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeProcessList processes;
        processes.processes = { { 1, "init", 0 }, { 200, c.name, 1000 } };
        EXPECT_EQ(client::roblox_running(processes, 1000), c.running);
    }
}

TEST(RobloxRunning, CountsOnlyTheUsersOwnClient)
{
    // A shared computer: another user's game is not this user's session.
    test::FakeProcessList processes;
    processes.processes = { { 1, "init", 0 }, { 300, "RobloxPlayerBeta.exe", 1001 } };
    EXPECT_FALSE(client::roblox_running(processes, 1000));
    EXPECT_TRUE(client::roblox_running(processes, 1001));
    // The list now holds a client of each user, with the other user's in front, so the search for
    // 1000 must go on past 1001.
    processes.processes.push_back({ 400, "RobloxPlayerBeta.exe", 1000 });
    EXPECT_TRUE(client::roblox_running(processes, 1000));
}

TEST(RobloxRunning, FalseWithoutProcesses)
{
    test::FakeProcessList none;
    EXPECT_FALSE(client::roblox_running(none));
    EXPECT_TRUE(client::list_processes(none).empty());
}

} // namespace
