/*
 * Checks how copies started under the same key settle which one runs: acquire_single_instance
 * gives either a guard, for the running copy, or InstanceHandedOver, once another copy has taken
 * the message. The callback of the running copy receives that message, and its return value says
 * whether the start was accepted. Destroying the guard frees the name. Keys contain the process
 * id, so test runs going on side by side do not meet.
 */
#include "platform/single_instance.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <optional>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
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
    // Guards received, which the callback fills while the test waits for it.
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<platform::InstanceMessage> received;
    auto first = platform::acquire_single_instance(key, { "/first", { "vask" } }, [&](platform::InstanceMessage m) {
        std::scoped_lock lock(mutex);
        received.push_back(std::move(m));
        arrived.notify_all();
        return true;
    });
    ASSERT_TRUE(first.has_value()) << first.error();
    ASSERT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceGuard>>(*first));

    platform::InstanceMessage second_message { "/second", { "vask", "--page", "mods" } };
    auto second = platform::acquire_single_instance(key, second_message, [](platform::InstanceMessage) {
        // The second start hands over and never becomes the running copy, so its own callback must
        // stay silent.
        ADD_FAILURE();
        return true;
    });
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_TRUE(std::holds_alternative<platform::InstanceHandedOver>(*second));

    std::unique_lock lock(mutex);
    // The predicate also covers a message that came before the wait began; the limit turns a lost
    // message into a failure instead of a hang.
    ASSERT_TRUE(arrived.wait_for(lock, std::chrono::seconds(5), [&] { return !received.empty(); }));
    EXPECT_EQ(received[0], second_message);
}

TEST(SingleInstance, TheNameIsFreeAgainWhenTheFirstEnds)
{
    auto key = "vask-test-free-" + std::to_string(::getpid());
    {
        auto first = platform::acquire_single_instance(key, {}, [](platform::InstanceMessage) { return true; });
        ASSERT_TRUE(first.has_value());
    }
    auto again = platform::acquire_single_instance(key, {}, [](platform::InstanceMessage) { return true; });
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceGuard>>(*again));
}

TEST(SingleInstance, AStartThatReachesAnEndingCopyWaitsForItAndBecomesTheRunningCopy)
{
    auto key = "vask-test-ending-" + std::to_string(::getpid());
    std::atomic<int> refused { 0 };
    auto first = platform::acquire_single_instance(key, {}, [&](platform::InstanceMessage) {
        ++refused;
        return false; // its loop has ended: it will show no window any more
    });
    ASSERT_TRUE(first.has_value()) << first.error();

    // Filled by the thread below and read only after the join, so it needs no lock.
    std::optional<std::expected<std::variant<std::unique_ptr<platform::InstanceGuard>, platform::InstanceHandedOver>,
        std::string>>
        second;
    std::thread start([&] {
        second.emplace(platform::acquire_single_instance(
            key, { "/second", { "vask" } }, [](platform::InstanceMessage) { return true; }));
    });
    // Waits until the second start has been turned away at least once; ending the first copy
    // sooner would let the second find the name free and skip the case under test.
    while (refused == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    first->emplace<platform::InstanceHandedOver>(); // the ending copy goes, and its name with it
    // The join comes before the ASSERT, because leaving the test with a joinable thread would end
    // the process.
    start.join();

    ASSERT_TRUE(second && second->has_value()) << (second ? second->error() : "");
    EXPECT_TRUE(std::holds_alternative<std::unique_ptr<platform::InstanceGuard>>(**second));
}

TEST(SingleInstance, ACopyThatNeverAnswersHasTakenTheStart)
{
    // A running copy of an earlier version reads the message and closes without a word.
    auto key = "vask-test-silent-" + std::to_string(::getpid());
    int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listener, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    // The zero byte left at sun_path[0] puts the name in Linux's abstract namespace, where no file
    // is made and the length, not a terminator, ends the name. For a 21-character key that is 2 +
    // 1 + 21 = 24 bytes.
    std::memcpy(address.sun_path + 1, key.data(), key.size());
    auto const length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + key.size());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), length), 0);
    // Listening starts before the thread does, so the second start can connect even if accept has
    // not been reached yet.
    ASSERT_EQ(::listen(listener, 1), 0);
    std::thread silent([listener] {
        int client = ::accept(listener, nullptr, nullptr);
        char buffer[256];
        // Reads until the sender has finished or the read fails, then closes without sending an
        // answer.
        while (::read(client, buffer, sizeof buffer) > 0) { }
        ::close(client);
    });

    auto second = platform::acquire_single_instance(key, { "/second", { "vask" } }, [](platform::InstanceMessage) {
        ADD_FAILURE();
        return true;
    });
    silent.join();
    ::close(listener);
    ASSERT_TRUE(second.has_value()) << second.error();
    EXPECT_TRUE(std::holds_alternative<platform::InstanceHandedOver>(*second));
}

} // namespace
