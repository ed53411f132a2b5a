/*
 * Checks a lock that is found by name and kept in a folder below XDG_RUNTIME_DIR, which each test
 * points into its own temporary folder. The first test holds the lock in a forked child, learns of
 * it through a pipe, and kills the child to see that the lock comes free without any cleanup code
 * running. The second arranges the lock folder in various states and checks that one which is not
 * a private folder of this user is refused with its reason.
 */
#include "platform/named_lock.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/stat.h>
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
        // The lock belongs to this local, so the child has to stay alive in pause() for the
        // parent's attempts to meet a held lock.
        auto lock = platform::NamedLock::try_acquire("Local\\VaskTest");
        char const byte = lock ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Blocks until the child has made its attempt; trying earlier could take the lock before the
    // child does.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');

    EXPECT_FALSE(platform::NamedLock::try_acquire("Local\\VaskTest"));
    // A different name is a different lock, free even while the first is held.
    EXPECT_TRUE(platform::NamedLock::try_acquire("Local\\OtherName"));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The child has been reaped by now, so its lock is gone. The result stays in a variable
    // because the attempt below must find the lock still held.
    auto lock = platform::NamedLock::try_acquire("Local\\VaskTest");
    EXPECT_TRUE(lock);
    // Threads of one process are kept apart too.
    EXPECT_FALSE(platform::NamedLock::try_acquire("Local\\VaskTest"));
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(NamedLock, TheLockFolderMustBeOursAlone)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.set("XDG_RUNTIME_DIR", (dir / "runtime").string());
    auto const lock_folder = dir / "runtime" / "vask";
    struct Case {
        char const* name;
        void (*arrange)(std::filesystem::path const& folder, std::filesystem::path const& elsewhere);
        char const* why; // nullptr: the lock is had
    };
    Case const cases[] = {
        { "made here", [](auto const&, auto const&) {}, nullptr },
        { "a link to another folder",
            [](auto const& folder, auto const& elsewhere) {
                std::filesystem::create_directories(elsewhere);
                std::filesystem::create_directory_symlink(elsewhere, folder);
            },
            "it is not a folder of its own" },
        { "a file", [](auto const& folder, auto const&) { test::write_file(folder, ""); },
            "it is not a folder of its own" },
        { "open to others",
            [](auto const& folder, auto const&) {
                std::filesystem::create_directories(folder);
                ::chmod(folder.c_str(), 0777);
            },
            "other users may use it" },
        { "another user's",
            [](auto const& folder, auto const&) {
                std::filesystem::create_directories(folder);
                ::chmod(folder.c_str(), 0700);
                (void)!::chown(folder.c_str(), 4242, 4242);
            },
            "it belongs to another user" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        if (std::string(c.name) == "another user's" && ::geteuid() != 0)
            continue; // only root can give a folder away
        // Clears what the last case arranged. remove_all deletes a symbolic link itself and not
        // the folder it leads to.
        std::filesystem::remove_all(dir / "runtime");
        std::filesystem::create_directories(dir / "runtime");
        c.arrange(lock_folder, dir / "elsewhere");
        auto lock = platform::NamedLock::try_acquire("Local\\VaskTest");
        if (!c.why) {
            EXPECT_TRUE(lock);
            struct stat info {};
            // lstat does not follow links, so the mode read is that of the lock folder itself.
            ASSERT_EQ(::lstat(lock_folder.c_str(), &info), 0);
            EXPECT_EQ(info.st_mode & 0777, 0700u);
            continue;
        }
        ASSERT_FALSE(lock);
        EXPECT_EQ(lock.error(), "cannot use the lock folder " + lock_folder.string() + ": " + c.why);
        // A refusal has to come before the lock file is created, or the link case would leave one
        // in the folder it points to.
        EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere" / "Local_VaskTest.lock"));
    }
}
