#include "cloud/cloud_config.h"
#include "cloud/device_sign_in.h"
#include "cloud/session_file.h"

#include "cloud_fixture.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <future>
#include <stdexcept>

namespace {

using test::Scripted;

class DeviceSignIn : public test::CloudTest {
protected:
    // The start reply with one member replaced (or, with `erase`, left out).
    std::string start_reply(std::string_view key, nlohmann::ordered_json value, bool erase = false) const
    {
        nlohmann::ordered_json reply { { "deviceCode", std::string(64, 'd') }, { "userCode", "ABCDE-FGHJK-2345" },
            { "url", service.origin() + "/account" }, { "expiresIn", 600 } };
        if (erase)
            reply.erase(std::string(key));
        else if (!key.empty())
            reply[std::string(key)] = std::move(value);
        return reply.dump();
    }

    void begin_with_start_reply(std::string body)
    {
        service.script("POST", "/auth/device/start", Scripted::reply(200, std::move(body)));
        ASSERT_TRUE(cloud::cloud_begin(context));
        service.clear_scripts();
    }
};

TEST_F(DeviceSignIn, AStartThatAnswersTooSlowlyOrBreaksOffSaysSo)
{
    // Long enough for the connection and the head on a busy machine: only the body may be cut off.
    context.request_limit = std::chrono::seconds(2);
    service.script("POST", "/auth/device/start", Scripted::stall_mid_body());
    auto slow = cloud::cloud_begin(context);
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), "Vask Cloud is answering too slowly. Try again in a moment.");
    service.script("POST", "/auth/device/start", Scripted::drop_mid_body());
    auto broken = cloud::cloud_begin(context);
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error(), "The connection to Vask Cloud broke off. Try again.");
    EXPECT_FALSE(cloud::lock_pending_sign_in().slot());
}

TEST_F(DeviceSignIn, SignsInOnceTheServiceHandsOutTheToken)
{
    service.set_pending_polls(1);
    service.set_account({ "acc-7", "me@example.test", false });

    auto begun = cloud::cloud_begin(context);
    ASSERT_TRUE(begun) << begun.error();
    auto const [device_code, user_code] = service.device_codes().at(0);
    EXPECT_EQ(begun->dump(), nlohmann::ordered_json({ { "url", service.origin() + "/account" }, { "userCode", user_code },
                                                        { "expiresIn", 600 } })
                                 .dump());
    {
        auto lock = cloud::lock_pending_sign_in();
        ASSERT_TRUE(lock.slot());
        EXPECT_EQ(*lock.slot(), (cloud::PendingSignIn { service.origin(), device_code, clock.now + 600 }));
    }

    auto pending = cloud::cloud_poll(context);
    ASSERT_TRUE(pending) << pending.error();
    EXPECT_EQ(*pending, false);
    EXPECT_FALSE(cloud::load_session(context));

    auto done = cloud::cloud_poll(context);
    ASSERT_TRUE(done) << done.error();
    EXPECT_EQ(*done, true);
    auto session = cloud::load_session(context);
    ASSERT_TRUE(session);
    EXPECT_EQ(session->endpoint, service.origin());
    EXPECT_TRUE(service.token_valid(session->token));
    EXPECT_EQ(session->user, (cloud::User { "acc-7", "me@example.test", false }));
    EXPECT_EQ(cloud::lock_pending_sign_in().slot(), std::nullopt);

    // The sign-in is over: nothing is left to poll.
    auto again = cloud::cloud_poll(context);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), "Start sign-in again.");
}

TEST_F(DeviceSignIn, SignInCallsCarryNoAuthorizationAndCompactJson)
{
    service.set_pending_polls(0);
    ASSERT_TRUE(cloud::cloud_begin(context));
    ASSERT_TRUE(cloud::cloud_poll(context));

    auto const log = service.requests();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/auth/device/start");
    EXPECT_EQ(log[0].body, "{}");
    EXPECT_EQ(log[1].method, "POST");
    EXPECT_EQ(log[1].path, "/auth/device/poll");
    EXPECT_EQ(log[1].body, R"({"deviceCode":")" + service.device_codes().at(0).first + "\"}");
    for (auto const& request : log) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.header("Authorization"), std::nullopt);
        EXPECT_EQ(request.header("Content-Type"), "application/json");
        EXPECT_EQ(request.header("User-Agent"), std::nullopt);
    }
}

TEST_F(DeviceSignIn, StartReplyIsCheckedBeforeAnythingIsKept)
{
    std::string const origin = service.origin();
    std::string const port = origin.substr(origin.rfind(':') + 1);
    int const next_port = std::stoi(port) == 65535 ? 65534 : std::stoi(port) + 1;
    std::string const other_port = "https://127.0.0.1:" + std::to_string(next_port);
    struct Case {
        std::string name;
        std::string body;
        std::string message; // empty: accepted
    };
    Case const cases[] = {
        { "as sent", start_reply("", nullptr), "" },
        { "query after /account", start_reply("url", origin + "/account?code=ABC"), "" },
        { "fragment after /account", start_reply("url", origin + "/account#top"), "" },
        { "upper-case scheme", start_reply("url", "HTTPS://127.0.0.1:" + port + "/account"), "" },
        { "slash after /account", start_reply("url", origin + "/account/"), "Invalid sign-in response." },
        { "other path", start_reply("url", origin + "/login"), "Invalid sign-in response." },
        { "other host", start_reply("url", "https://localhost:" + port + "/account"), "Invalid sign-in response." },
        { "other port", start_reply("url", other_port + "/account"), "Invalid sign-in response." },
        { "plain http", start_reply("url", "http" + origin.substr(5) + "/account"), "Invalid sign-in response." },
        { "not an address", start_reply("url", "account page"), "Invalid sign-in address." },
        { "600 seconds", start_reply("expiresIn", 600), "" },
        { "601 seconds", start_reply("expiresIn", 601), "Invalid sign-in response." },
        { "0 seconds", start_reply("expiresIn", 0), "" },
        { "negative lifetime", start_reply("expiresIn", -1), "Unexpected sign-in response." },
        { "fractional lifetime", start_reply("expiresIn", 1.5), "Unexpected sign-in response." },
        { "lifetime as text", start_reply("expiresIn", "600"), "Unexpected sign-in response." },
        { "device code of 63 bytes", start_reply("deviceCode", std::string(63, 'd')), "Invalid sign-in response." },
        { "device code of 65 bytes", start_reply("deviceCode", std::string(65, 'd')), "Invalid sign-in response." },
        { "user code of 16 multi-byte bytes", start_reply("userCode", "\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4\u00c4"), "" },
        { "user code of 15 bytes", start_reply("userCode", std::string(15, 'U')), "Invalid sign-in response." },
        { "missing url", start_reply("url", nullptr, true), "Unexpected sign-in response." },
        { "null user code", start_reply("userCode", nullptr), "Unexpected sign-in response." },
        { "repeated key", R"({"url":"x",)" + start_reply("", nullptr).substr(1), "Unexpected sign-in response." },
        { "array of four",
            nlohmann::json::array({ std::string(64, 'd'), "ABCDE-FGHJK-2345", origin + "/account", 30 }).dump(), "" },
        { "array of three", nlohmann::json::array({ std::string(64, 'd'), "ABCDE-FGHJK-2345", origin + "/account" }).dump(),
            "Unexpected sign-in response." },
        { "a text", R"("sign in")", "Unexpected sign-in response." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        cloud::reset_pending_sign_in();
        service.script("POST", "/auth/device/start", Scripted::reply(200, c.body));
        auto begun = cloud::cloud_begin(context);
        if (c.message.empty()) {
            ASSERT_TRUE(begun) << begun.error();
            auto sent = nlohmann::ordered_json::parse(c.body);
            bool const array = sent.is_array();
            EXPECT_EQ((*begun)["url"], array ? sent[2] : sent["url"]);
            EXPECT_EQ((*begun)["userCode"], array ? sent[1] : sent["userCode"]);
            EXPECT_EQ((*begun)["expiresIn"], array ? sent[3] : sent["expiresIn"]);
            EXPECT_TRUE(cloud::lock_pending_sign_in().slot());
        } else {
            ASSERT_FALSE(begun);
            EXPECT_EQ(begun.error(), c.message);
            // Nothing was kept, so nothing is ever polled for it.
            service.clear_requests();
            auto polled = cloud::cloud_poll(context);
            ASSERT_FALSE(polled);
            EXPECT_EQ(polled.error(), "Start sign-in again.");
            EXPECT_TRUE(service.requests().empty());
        }
    }
}

TEST_F(DeviceSignIn, ServiceOriginIsCheckedBeforeAnyRequest)
{
    struct Case {
        std::string file;
        std::string built_in;
        std::string message;
    };
    std::string const http_origin = "http" + service.origin().substr(5);
    Case const cases[] = {
        { R"({"endpoint":")" + http_origin + "\"}", service.origin(),
            "Use an HTTPS service origin with no path, credentials or query." },
        { R"({"endpoint":")" + service.origin() + "/api\"}", service.origin(),
            "Use an HTTPS service origin with no path, credentials or query." },
        { R"({"endpoint":"127.0.0.1"})", service.origin(), "Enter the HTTPS address of your Vask service." },
        { "", "", "Cloud accounts are not connected yet. Add your Vask service address below." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file);
        std::filesystem::remove(data("cloud.json"));
        if (!c.file.empty())
            test::write_file(data("cloud.json"), c.file);
        context.built_in_origin = c.built_in;
        auto begun = cloud::cloud_begin(context);
        ASSERT_FALSE(begun);
        EXPECT_EQ(begun.error(), c.message);
    }
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(DeviceSignIn, PollReplyIsCheckedBeforeTheSignInIsSaved)
{
    std::string const token(64, 'a');
    auto const user = R"({"id":"u","email":"e@x.test","verified":true})";
    struct Case {
        std::string name;
        std::string body;
        std::string answer; // "false", "true" or a message
    };
    Case const cases[] = {
        { "pending", R"({"pending":true})", "false" },
        { "pending beside a token", R"({"pending":true,"token":")" + token + "\",\"user\":" + user + "}", "false" },
        { "pending false without token", R"({"pending":false})", "Invalid sign-in response." },
        { "pending as text", R"({"pending":"true"})", "Invalid sign-in response." },
        { "no token", std::string(R"({"user":)") + user + "}", "Invalid sign-in response." },
        { "token with g", R"({"token":")" + std::string(63, 'a') + "g\",\"user\":" + user + "}", "Invalid sign-in response." },
        { "token with G", R"({"token":")" + std::string(63, 'A') + "G\",\"user\":" + user + "}", "Invalid sign-in response." },
        { "token of 63", R"({"token":")" + std::string(63, 'a') + "\",\"user\":" + user + "}", "Invalid sign-in response." },
        { "token as number", R"({"token":5,"user":)" + std::string(user) + "}", "Invalid sign-in response." },
        { "an array", "[1,2]", "Invalid sign-in response." },
        { "no user", R"({"token":")" + token + "\"}", "Invalid account response." },
        { "user without verified", R"({"token":")" + token + R"(","user":{"id":"u","email":"e"}})", "Invalid account response." },
        { "user with repeated id", R"({"token":")" + token + R"(","user":{"id":"u","id":"v","email":"e","verified":true}})",
            "Invalid account response." },
        { "user as array", R"({"token":")" + token + R"(","user":["u","e@x.test",true]})", "true" },
        { "mixed-case token", R"({"token":")" + std::string(32, 'F') + std::string(32, '9') + "\",\"user\":" + user + "}", "true" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(cloud::remove_session());
        begin_with_start_reply(start_reply("", nullptr));
        service.script("POST", "/auth/device/poll", Scripted::reply(200, c.body));
        auto polled = cloud::cloud_poll(context);
        service.clear_scripts();
        if (c.answer == "false" || c.answer == "true") {
            ASSERT_TRUE(polled) << polled.error();
            EXPECT_EQ(*polled, c.answer == "true");
            EXPECT_EQ(cloud::load_session(context).has_value(), c.answer == "true");
        } else {
            ASSERT_FALSE(polled);
            EXPECT_EQ(polled.error(), c.answer);
            EXPECT_FALSE(cloud::load_session(context));
            // A failed poll leaves the sign-in in progress.
            EXPECT_TRUE(cloud::lock_pending_sign_in().slot());
        }
    }
}

TEST_F(DeviceSignIn, ExpiredSignInIsNotPolledAndStaysUntilReplaced)
{
    begin_with_start_reply(start_reply("expiresIn", 0));
    service.script("POST", "/auth/device/poll", Scripted::reply(200, R"({"pending":true})"));
    service.clear_requests();
    // Still valid during the second it expires.
    ASSERT_TRUE(cloud::cloud_poll(context));
    EXPECT_EQ(service.requests().size(), 1u);

    clock.now += 1;
    for (int i = 0; i < 2; ++i) {
        auto expired = cloud::cloud_poll(context);
        ASSERT_FALSE(expired);
        EXPECT_EQ(expired.error(), "Sign-in expired. Start again.");
    }
    EXPECT_EQ(service.requests().size(), 1u);
    EXPECT_TRUE(cloud::lock_pending_sign_in().slot());
}

TEST_F(DeviceSignIn, OnlyTheLatestBeginIsPolled)
{
    service.set_pending_polls(5);
    ASSERT_TRUE(cloud::cloud_begin(context));
    ASSERT_TRUE(cloud::cloud_begin(context));
    auto const codes = service.device_codes();
    ASSERT_EQ(codes.size(), 2u);
    ASSERT_TRUE(cloud::cloud_poll(context));
    EXPECT_EQ(service.requests().back().body, R"({"deviceCode":")" + codes[1].first + "\"}");
}

TEST_F(DeviceSignIn, TokenArrivingAfterTheSignInWasLeftIsDropped)
{
    struct Case {
        std::string name;
        std::function<void()> meanwhile;
    };
    Case const cases[] = {
        { "cancelled", [] { cloud::cancel_pending_sign_in(); } },
        { "begun again", [this] { ASSERT_TRUE(cloud::cloud_begin(context)); } },
        { "service moved", [this] { ASSERT_TRUE(cloud::save_cloud_config("https://elsewhere.example")); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data("cloud.json"));
        service.set_pending_polls(0);
        ASSERT_TRUE(cloud::cloud_begin(context));
        service.clear_requests();
        service.hold("POST", "/auth/device/poll");
        auto polled = std::async(std::launch::async, [this] { return cloud::cloud_poll(context); });
        ASSERT_TRUE(service.wait_for_request("POST", "/auth/device/poll"));
        c.meanwhile();
        service.release_held();
        auto answer = polled.get();
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Sign-in cancelled.");
        EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
    }
}

TEST_F(DeviceSignIn, HandEditedOriginWithTrailingSlashEndsInCancel)
{
    // The sign-in talks to the checked origin, but the saved one must match the text in force.
    test::write_file(data("cloud.json"), R"({"endpoint":")" + service.origin() + "/\"}");
    service.set_pending_polls(0);
    ASSERT_TRUE(cloud::cloud_begin(context));
    EXPECT_EQ(service.requests().size(), 1u);
    auto polled = cloud::cloud_poll(context);
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error(), "Sign-in cancelled.");
}

TEST_F(DeviceSignIn, ServiceRefusalAndSaveFailureAreTheMessage)
{
    begin_with_start_reply(start_reply("", nullptr));
    service.script("POST", "/auth/device/poll", Scripted::reply(400, R"({"error":"This code has expired."})"));
    auto refused = cloud::cloud_poll(context);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "This code has expired.");
    service.clear_scripts();

    // A key that cannot be kept: the token is not saved anywhere and the sign-in stays.
    service.set_pending_polls(0);
    ASSERT_TRUE(cloud::cloud_begin(context));
    context.storage = platform::key_file_protected_storage("relative/key");
    auto unsaved = cloud::cloud_poll(context);
    ASSERT_FALSE(unsaved);
    EXPECT_EQ(unsaved.error(), "Windows couldn't access the saved Vask sign-in.");
    EXPECT_TRUE(cloud::lock_pending_sign_in().slot());
    EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
}

TEST_F(DeviceSignIn, BrokenSlotRefusesBeginAndPoll)
{
    try {
        auto lock = cloud::lock_pending_sign_in();
        throw std::runtime_error("fault while holding the slot");
    } catch (std::runtime_error const&) {
    }
    for (auto const* command : { "begin", "poll" }) {
        SCOPED_TRACE(command);
        auto answer = std::string_view(command) == "begin" ? cloud::cloud_begin(context) : cloud::cloud_poll(context);
        ASSERT_FALSE(answer);
        EXPECT_EQ(answer.error(), "Sign-in is busy.");
    }
}

} // namespace
