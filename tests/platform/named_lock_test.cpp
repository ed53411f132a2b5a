#include "platform/named_lock.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

TEST(NamedLock, HeldByOneCopyAtATimeAndFreedWhenItsProcessDies)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.set("XDG_RUNTIME_DIR", dir.path().string());

    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = platform::NamedLock::try_acquire("Local\\VaskTest");
        char const byte = lock ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    EXPECT_FALSE(platform::NamedLock::try_acquire("Local\\VaskTest"));
    EXPECT_FALSE(platform::NamedLock::acquire("Local\\VaskTest", std::chrono::milliseconds(120)));
    EXPECT_TRUE(platform::NamedLock::try_acquire("Local\\OtherName"));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    auto lock = platform::NamedLock::try_acquire("Local\\VaskTest");
    EXPECT_TRUE(lock);
    // Threads of one process are kept apart too.
    EXPECT_FALSE(platform::NamedLock::try_acquire("Local\\VaskTest"));
    ::close(ready[0]);
    ::close(ready[1]);
}
