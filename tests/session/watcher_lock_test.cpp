/*
 * Runs the session watcher against the program's real named lock while time, client and devices
 * are fake. A test holds the lock itself, lets `watch_session` run into it and reads from the fake
 * clock how long the watcher kept trying; `looks` tells whether it got as far as asking for the
 * client. The watcher's own sleeps drive the clock, whose hook lets a test release the lock in the
 * middle of a wait without a second thread.
 */
#include "session/watcher.h"

#include "platform/named_lock.h"
#include "support/env_guard.h"
#include "support/fake_clock.h"
#include "support/fake_display.h"
#include "support/fake_session_platform.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <functional>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// Has to be the name that `take_mutex` locks, otherwise a lock held by a test would not stand in
// the watcher's way.
constexpr char const* LOCK_NAME = "Local\\VaskSessionWatcher";

// Fake time that also lets the test act when a sleep has passed a moment.
struct ScriptedClock final : core::Clock {
    test::FakeClock time;
    std::function<void(std::chrono::milliseconds)> after_sleep;
    std::uint64_t unix_now() const override { return time.unix_now(); }
    std::chrono::steady_clock::time_point steady_now() const override { return time.steady_now(); }
    void sleep_for(std::chrono::milliseconds duration) override
    {
        time.sleep_for(duration);
        if (after_sleep)
            after_sleep(elapsed());
    }
    // Counted from time point zero, where the fake clock has to start for these readings to be
    // right.
    std::chrono::milliseconds elapsed() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            time.steady - std::chrono::steady_clock::time_point {});
    }
};

// The watcher with the program's own lock, in a lock folder of the test's own, and no client.
class WatcherLock : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    ScriptedClock clock;
    test::FakePowerOverlay power;
    test::FakeAppCloser apps;
    test::FakeDisplayModes displays;
    test::FakeColourDriver colour;
    int looks = 0;

    void SetUp() override
    {
        env.set("XDG_RUNTIME_DIR", temp.path().string()).set("APPDATA", (temp / "AppData").string());
    }

    session::WatcherDeps deps()
    {
        return session::WatcherDeps {
            .system = { power, apps, [] { return perf::AppSources {}; }, displays, colour },
            .client_running =
                [this] {
                    ++looks;
                    return false;
                },
            .take_mutex = session::system_watcher_deps().take_mutex,
            .load_perf = [] { return core::Perf {}; },
            .clock = clock,
        };
    }
};

TEST_F(WatcherLock, ASecondHolderEndsTheBackgroundWatcherAndHoldsTheWaitingOneUpToTenSeconds)
{
    auto held = platform::NamedLock::try_acquire(LOCK_NAME);
    ASSERT_TRUE(held) << held.error();
    auto const watcher = deps();

    session::watch_session(false, watcher);
    EXPECT_EQ(clock.elapsed(), 0ms);

    session::watch_session(true, watcher);
    EXPECT_GT(clock.elapsed(), 10s);
    // The 250 ms above the limit are the room for the last sleep between two tries.
    EXPECT_LE(clock.elapsed(), 10250ms);
    EXPECT_EQ(looks, 0);
}

TEST_F(WatcherLock, TheWaitingWatcherTakesOverOnceTheHolderLetsGo)
{
    std::optional<platform::NamedLock> held;
    auto taken = platform::NamedLock::try_acquire(LOCK_NAME);
    ASSERT_TRUE(taken) << taken.error();
    held.emplace(std::move(*taken));
    // Called after each sleep, so it may run many times from 1 s on; resetting an empty optional
    // does nothing.
    clock.after_sleep = [&](std::chrono::milliseconds at) {
        if (at >= 1s)
            held.reset();
    };
    session::watch_session(true, deps());
    EXPECT_GT(looks, 0);
    // Had at 1 s, then no session for 90 s.
    EXPECT_GT(clock.elapsed(), 91s);
    // Looks two seconds apart from 1 s on reach 91 s, which is not yet past the 90 s, so the one
    // at 93 s is the last.
    EXPECT_LE(clock.elapsed(), 93s);
    // Let go again on return.
    EXPECT_TRUE(platform::NamedLock::try_acquire(LOCK_NAME));
}

TEST_F(WatcherLock, AStartedProgramDoesNotInheritTheLock)
{
    auto hold = deps().take_mutex();
    ASSERT_TRUE(hold);
    char sleep_program[] = "/bin/sleep";
    char seconds[] = "30";
    char* argv[] = { sleep_program, seconds, nullptr };
    // Stays -1 only when the spawn fails, and the assertion then returns before `kill`, which
    // takes -1 for every process it may signal.
    pid_t child = -1;
    ASSERT_EQ(::posix_spawn(&child, "/bin/sleep", nullptr, nullptr, argv, environ), 0);
    EXPECT_FALSE(platform::NamedLock::try_acquire(LOCK_NAME));
    // The child is still asleep here. Had it inherited the lock, letting go in this process would
    // not free it.
    hold.reset();
    EXPECT_TRUE(platform::NamedLock::try_acquire(LOCK_NAME));
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
}

} // namespace
