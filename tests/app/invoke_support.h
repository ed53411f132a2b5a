/*
 * Lets a test call a command handler without a window: a request is put together from a command
 * name, JSON text and a reply channel, and the answers are gathered under a lock, so that the test
 * thread can wait for those given on other threads. A collector must outlive the reply channels
 * taken from it, since their callbacks hold a bare pointer to it.
 */
#pragma once

#include "app/arguments.h"
#include "core/json_value.h"
#include "shell/invoke.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct CommandAnswer {
    bool ok = false;
    std::string text;
    bool operator==(CommandAnswer const&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, CommandAnswer const& answer)
{
    return out << (answer.ok ? "ok " : "failed ") << answer.text;
}

// Collects the answers given through the reply channels it hands out, from any thread.
class Answers {
public:
    shell::Reply reply()
    {
        return shell::Reply([this](bool ok, std::string text) {
            std::lock_guard lock(m_mutex);
            m_answers.push_back({ ok, std::move(text) });
            m_changed.notify_all();
        });
    }

    // Waits until `count` answers arrived; false when they did not within the time.
    bool wait_for(std::size_t count, std::chrono::milliseconds timeout = std::chrono::seconds(10))
    {
        // The count runs over the collector's whole life and is checked before the first sleep:
        // answers that came early are not missed, and a second request on the same collector waits
        // for 2, not 1.
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, timeout, [&] { return m_answers.size() >= count; });
    }

    std::vector<CommandAnswer> all()
    {
        std::lock_guard lock(m_mutex);
        return m_answers;
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<CommandAnswer> m_answers;
};

struct FakeApp final : shell::AppHandle {
    std::string running_version = "0.2.0";
    std::string version() const override { return running_version; }
    void emit(std::string_view, std::string) override { }
};

inline core::json::Value json(std::string_view text)
{
    auto value = core::json::parse_strict(text);
    if (!value) {
        // A function that returns a value can't use ASSERT, so bad text marks the test as failed
        // and the test goes on with a default value.
        ADD_FAILURE() << "bad JSON in test: " << text << ": " << value.error();
        return {};
    }
    return *value;
}

inline app::Payload payload(std::string_view text)
{
    return json(text);
}

inline shell::InvokeRequest request(std::string command, app::Payload payload, shell::Reply reply,
    std::shared_ptr<shell::AppHandle> app = std::make_shared<FakeApp>())
{
    return shell::InvokeRequest { std::move(command), std::move(payload), std::move(reply), std::move(app) };
}

} // namespace test
