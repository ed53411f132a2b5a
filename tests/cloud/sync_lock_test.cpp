#include "cloud/sync_lock.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

// One test, because a broken lock stays broken for the rest of the process.
TEST(SyncLock, SerialisesCopiesAndBreaksWhenAHolderFails)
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

    try {
        auto held = cloud::lock_sync();
        ASSERT_TRUE(held);
        throw std::runtime_error("fault while replacing the files");
    } catch (std::runtime_error const&) { }
    auto after = cloud::lock_sync();
    ASSERT_FALSE(after);
    EXPECT_EQ(after.error(), "Sync is busy.");
    // Closing the program still sees that nothing is under way.
    EXPECT_TRUE(cloud::wait_sync_idle(std::chrono::milliseconds(0)));
}
