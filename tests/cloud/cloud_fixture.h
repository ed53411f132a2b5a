#pragma once

#include "cloud/cloud_context.h"
#include "cloud/pending_sign_in.h"
#include "cloud/session_file.h"
#include "core/clock.h"
#include "platform/protected_storage.h"

#include "support/env_guard.h"
#include "support/fake_cloud_service.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <string_view>

namespace test {

// A clock that stands still until the test moves it.
struct StoppedClock final : core::Clock {
    std::uint64_t now = 1'700'000'000;
    std::uint64_t unix_now() const override { return now; }
    std::chrono::steady_clock::time_point steady_now() const override
    {
        return std::chrono::steady_clock::time_point(std::chrono::seconds(now));
    }
    void sleep_for(std::chrono::milliseconds) override { }
};

// A fresh data folder, the fake cloud service as the built-in origin and trusted, the user's key
// in a folder of the test's own, and a stopped clock.
class CloudTest : public ::testing::Test {
protected:
    CloudTest()
    {
        m_env.set("APPDATA", (m_folder / "appdata").string());
        context.built_in_origin = service.origin();
        context.ca_file = service.ca_file().string();
        context.request_limit = std::chrono::seconds(10);
        context.storage = platform::key_file_protected_storage(m_folder / "config" / "vask" / "key");
        context.clock = &clock;
    }
    ~CloudTest() override { cloud::reset_pending_sign_in(); }

    [[nodiscard]] std::filesystem::path data(std::string_view name) const
    {
        return m_folder / "appdata" / "Vask" / std::string(name);
    }
    [[nodiscard]] std::filesystem::path folder() const { return m_folder.path(); }

    // Signs in as the service's account "acc-1", as a finished device sign-in would have; gives
    // the token.
    std::string sign_in()
    {
        test::CloudAccount const account { "acc-1", "me@example.test", true };
        auto token = service.issue_token(account);
        EXPECT_TRUE(cloud::save_session(context, { service.origin(), token, { account.id, account.email, true } }));
        return token;
    }

private:
    TempDir m_folder;
    EnvGuard m_env;

protected:
    FakeCloudService service { m_folder / "service" };
    StoppedClock clock;
    cloud::CloudContext context;
};

} // namespace test
