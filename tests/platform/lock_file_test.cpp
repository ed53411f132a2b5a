/*
 * Checks that a lock file keeps out other processes and other threads, and that odd entries in its
 * place are refused. The first test forks a child that takes the lock and holds it until killed,
 * while the parent tries for it by another path. The second puts a link, a folder or a FIFO where
 * the lock file belongs and expects an error without waiting.
 */
#include "platform/lock_file.h"
#include "platform/regular_file.h"
#include "support/fifo.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

// The folder reached by another path (a link to it, as another environment may name it) is the
// same lock: copies meet at the file, not at the path.
TEST(LockFile, HeldByOneAtATimeWhicheverPathReachesItsFolder)
{
    test::TempDir dir;
    std::filesystem::create_directories(dir / "data");
    std::filesystem::create_directory_symlink(dir / "data", dir / "other-path");
    platform::TreePath const direct { dir / "data", "x.lock" };
    platform::TreePath const linked { dir / "other-path", "x.lock" };

    // Carries one byte from the child, telling whether it got the lock.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        auto lock = platform::LockFile::acquire(direct);
        char const byte = lock ? 'y' : 'n';
        (void)!::write(ready[1], &byte, 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    // Waits until the child has made its attempt; otherwise the parent could get to the lock
    // first.
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    ASSERT_EQ(byte, 'y');
    struct stat facts {};
    ASSERT_EQ(::lstat((dir / "data" / "x.lock").c_str(), &facts), 0);
    EXPECT_TRUE(S_ISREG(facts.st_mode));
    // Only the owner may read or write the lock file.
    EXPECT_EQ(facts.st_mode & 0777, 0600u);

    auto const waited = platform::LockFile::acquire(linked, 100ms);
    ASSERT_FALSE(waited);
    EXPECT_EQ(waited.error(), std::errc::timed_out);
    // A lock under another name in the same folder is free, so it is the file that is locked and
    // not the folder.
    EXPECT_TRUE(platform::LockFile::acquire({ dir / "data", "y.lock" }, 100ms));

    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    // The killed child ran no cleanup, so the lock must end with its process. The wait before this
    // line makes sure that it is gone.
    auto lock = platform::LockFile::acquire(linked);
    ASSERT_TRUE(lock) << lock.error().message();
    // Another thread of this process is kept out as another copy is.
    std::thread other([&] { EXPECT_FALSE(platform::LockFile::acquire(direct, 100ms)); });
    other.join();
    ::close(ready[0]);
    ::close(ready[1]);
}

TEST(LockFile, NeverReachesThroughWhatStandsInItsPlace)
{
    test::TempDir dir;
    struct Case {
        char const* name;
        void (*arrange)(std::filesystem::path const& place, std::filesystem::path const& elsewhere);
        std::error_condition error;
    };
    // The lambdas capture nothing, which lets them convert to the plain function pointer in
    // `Case`.
    Case const cases[] = {
        { "a link", [](auto const& place, auto const& elsewhere) { std::filesystem::create_symlink(elsewhere, place); },
            std::make_error_condition(std::errc::too_many_symbolic_link_levels) },
        { "a folder", [](auto const& place, auto const&) { std::filesystem::create_directory(place); },
            std::make_error_condition(std::errc::is_a_directory) },
        { "a FIFO", [](auto const& place, auto const&) { test::make_fifo(place); }, platform::not_a_regular_file().default_error_condition() },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(dir / "data");
        std::filesystem::create_directories(dir / "data");
        auto const place = dir / "data" / "x.lock";
        c.arrange(place, dir / "elsewhere");
        // Opening a FIFO can block until its other end is opened, so the attempt runs under a
        // helper that keeps the test from hanging.
        auto const error = test::without_waiting_on(place, [&] {
            auto lock = platform::LockFile::acquire({ dir / "data", "x.lock" });
            return lock ? std::error_code() : lock.error();
        });
        ASSERT_TRUE(error);
        // Compared as a condition, which matches by meaning, so the code may come from the
        // system's category.
        EXPECT_TRUE(*error == c.error) << error->message();
        // The link points to this absent path, and creating the lock file through it would have
        // made it.
        EXPECT_FALSE(std::filesystem::exists(dir / "elsewhere"));
    }
}

} // namespace
