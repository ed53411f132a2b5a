#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <unistd.h>

namespace {

TEST(InstanceMessage, RoundTrips)
{
    std::vector<platform::InstanceMessage> messages = {
        { "/home/u", { "/usr/bin/vask", "--page", "mods" } },
        { "", {} },
        { "/tmp", { "" } },
        { "/a b", { "vask", "ünïcode", "--page" } },
    };
    for (auto const& message : messages) {
        SCOPED_TRACE(message.working_folder);
        auto decoded = platform::decode_instance_message(platform::encode_instance_message(message));
        ASSERT_TRUE(decoded.has_value());
        EXPECT_EQ(*decoded, message);
    }
}

TEST(SingleInstance, SecondStartHandsItsArgumentsToTheFirst)
{
    auto key = "vask-test-" + std::to_string(::getpid()) + "-" + std::to_string(::time(nullptr));
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<platform::InstanceMessage> received;
    auto first = platform::acquire_single_instance(key, { "/first", { "vask" } }, [&](platform::InstanceMessage m) {
        std::scoped_lock lock(mutex);
        received.push_back(std::move(m));
        arrived.notify_all();
    });
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceGuard>>(*first));

    platform::InstanceMessage second_message { "/second", { "vask", "--page", "mods" } };
    auto second = platform::acquire_single_instance(key, second_message, [](platform::InstanceMessage) { FAIL(); });
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_TRUE(std::holds_alternative<platform::InstanceHandedOver>(*second));

    std::unique_lock lock(mutex);
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !received.empty(); }));
    EXPECT_EQ(received[0], second_message);
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheFirstEnds)
{
    auto key = "vask-test-free-" + std::to_string(::getpid());
    {
        auto first = platform::acquire_single_instance(key, {}, [](platform::InstanceMessage) {});
        ASSERT_TRUE(first.has_value());
    }
    auto again = platform::acquire_single_instance(key, {}, [](platform::InstanceMessage) {});
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceGuard>>(*again));
}

} // namespace
