#include "platform/app_closer.h"

#include "support/named_children.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The system's process list narrowed to the processes the test names, so that nothing else on
// the machine can be asked to close.
struct OnlyThese final : platform::ProcessList {
    std::set<std::uint32_t> pids;
    std::vector<platform::ProcessInfo> running() const override
    {
        auto all = platform::system_process_list().running();
        std::erase_if(all, [this](auto const& process) { return !pids.contains(process.pid); });
        return all;
    }
};

TEST(AppCloser, AsksTheUsersProcessesOfThatNameToClose)
{
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    pid_t const game = children.start("my game.exe");
    pid_t const other = children.start("other.exe");
    ASSERT_GT(game, 0);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(test::listed_as(game, "my game.exe"));
    ASSERT_TRUE(test::listed_as(other, "other.exe"));
    OnlyThese ours;
    ours.pids = { static_cast<std::uint32_t>(game), static_cast<std::uint32_t>(other) };

    // Another user's process of that name is left alone.
    platform::app_closer_for(ours, platform::current_user_id() + 1)->close_named("my game.exe");
    EXPECT_EQ(children.ending(game, 200ms), std::nullopt);

    platform::app_closer_for(ours, platform::current_user_id())->close_named("MY GAME.exe");
    EXPECT_EQ(children.ending(game, 5s), SIGTERM);
    EXPECT_EQ(children.ending(other, 100ms), std::nullopt);
}

TEST(AppCloser, NeverClosesTheGameClientWinesServicesThisProgramOrAnEmptyName)
{
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    pid_t const client = children.start("RobloxPlayerBeta.exe");
    pid_t const service = children.start("winedevice.exe");
    ASSERT_GT(client, 0);
    ASSERT_GT(service, 0);
    ASSERT_TRUE(test::listed_as(client, "RobloxPlayerBeta.exe"));
    ASSERT_TRUE(test::listed_as(service, "winedevice.exe"));
    auto const self = platform::system_process_list().find(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);

    static volatile std::sig_atomic_t terminated = 0;
    struct sigaction catcher { };
    catcher.sa_handler = [](int) { terminated = 1; };
    struct sigaction previous { };
    ASSERT_EQ(::sigaction(SIGTERM, &catcher, &previous), 0);

    OnlyThese ours;
    ours.pids = { static_cast<std::uint32_t>(client), static_cast<std::uint32_t>(service),
        static_cast<std::uint32_t>(::getpid()) };
    auto const closer = platform::app_closer_for(ours, platform::current_user_id());
    closer->close_named("robloxplayerbeta.exe");
    // A list from a cloud copy or an edited file may name Wine's own: the game runs in that Wine.
    closer->close_named("WineDevice.exe");
    closer->close_named(self->name);
    closer->close_named("");
    std::this_thread::sleep_for(100ms);
    ::sigaction(SIGTERM, &previous, nullptr);

    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(children.ending(client, 100ms), std::nullopt);
    EXPECT_EQ(children.ending(service, 100ms), std::nullopt);
}

} // namespace
