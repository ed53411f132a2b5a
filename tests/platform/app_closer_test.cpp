/*
 * Checks that asking a process to close sends SIGTERM to that process id alone, and that ids
 * standing for this program or a process group are refused before a signal goes out.
 */
#include "platform/app_closer.h"

#include "platform/process_list.h"
#include "support/named_children.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

TEST(AppCloser, AsksThatProcessAloneToClose)
{
    test::TempDir dir;
    test::NamedChildren children(dir.path());
    pid_t const game = children.start("my game.exe");
    pid_t const namesake = children.start("my game.exe");
    ASSERT_GT(game, 0);
    ASSERT_GT(namesake, 0);

    EXPECT_TRUE(platform::system_app_closer().ask_to_close(static_cast<std::uint32_t>(game)));
    EXPECT_EQ(children.ending(game, 5s), SIGTERM);
    // The namesake must outlive the wait, which shows that the process is picked by id and not by
    // name.
    EXPECT_EQ(children.ending(namesake, 100ms), std::nullopt);
}

// To kill(), process 0 is the caller's own process group and a negative id a whole group.
TEST(AppCloser, NeverAsksThisProgramItsGroupOrAGroupToClose)
{
    // Static because a lambda used as a signal handler cannot capture, and of the type a handler
    // may write.
    static volatile std::sig_atomic_t terminated = 0;
    struct sigaction catcher { };
    catcher.sa_handler = [](int) { terminated = 1; };
    struct sigaction previous { };
    ASSERT_EQ(::sigaction(SIGTERM, &catcher, &previous), 0);

    auto const& closer = platform::system_app_closer();
    EXPECT_FALSE(closer.ask_to_close(platform::current_process_id()));
    EXPECT_FALSE(closer.ask_to_close(0));
    // Group 1234 would become 4294966062 here, which reads as -1234 once it is a signed 32-bit id.
    EXPECT_FALSE(closer.ask_to_close(static_cast<std::uint32_t>(-static_cast<std::int64_t>(::getpgrp()))));
    std::this_thread::sleep_for(100ms);
    ::sigaction(SIGTERM, &previous, nullptr);
    EXPECT_EQ(terminated, 0);
}

} // namespace
