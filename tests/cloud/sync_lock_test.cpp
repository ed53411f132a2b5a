#include "cloud/sync_lock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <thread>

TEST(SyncLock, SerialisesCopies)
{
    EXPECT_TRUE(cloud::wait_sync_idle(std::chrono::milliseconds(0)));
    {
        auto held = cloud::lock_sync();
        ASSERT_TRUE(held);
        bool idle = true;
        std::thread other([&idle] { idle = cloud::wait_sync_idle(std::chrono::milliseconds(100)); });
        other.join();
        EXPECT_FALSE(idle);
    }
    EXPECT_TRUE(cloud::wait_sync_idle(std::chrono::milliseconds(0)));
}

// A broken lock stays broken for the rest of the process, so it is broken in a process of its own
// (started afresh, since other tests' threads may still run in this one).
TEST(SyncLock, BreaksWhenAHolderFails)
{
    auto const style = GTEST_FLAG_GET(death_test_style);
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            try {
                auto held = cloud::lock_sync();
                if (!held)
                    std::_Exit(2);
                throw std::runtime_error("fault while replacing the files");
            } catch (std::runtime_error const&) { }
            auto after = cloud::lock_sync();
            std::fprintf(stderr, "after the fault: %s\n", after ? "taken" : after.error().c_str());
            // Closing the program still sees that nothing is under way.
            std::_Exit(!after && cloud::wait_sync_idle(std::chrono::milliseconds(0)) ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "after the fault: Sync is busy\\.");
    GTEST_FLAG_SET(death_test_style, style);
}
