/*
 * Checks how requests to the cloud service are built and how their answers become either a value
 * or a message for the user. cloud_request only puts a request together; read_cloud_reply sends it
 * and expects JSON, while read_capped_body sends it and hands back the status and raw body within
 * a given size. The fake service answers over a real connection with scripted replies, including
 * broken and stalled ones, and its log shows what was sent.
 */
#include "cloud/cloud_client.h"

#include "cloud_fixture.h"

#include "support/loopback_server.h"

#include <chrono>

namespace {

using namespace std::chrono_literals;
using test::Scripted;

class CloudClient : public test::CloudTest {
protected:
    // Sends one GET to the fake service and reads the answer as JSON. Without a token the request
    // carries no Authorization header.
    std::expected<core::json::Value, std::string> get(std::string_view path, std::optional<std::string_view> token = {})
    {
        return cloud::read_cloud_reply(cloud::cloud_request(context, "GET", service.origin(), path, token));
    }
};

TEST_F(CloudClient, RequestIsBuiltOnlyFromItsParts)
{
    // Nothing is sent in this test, so the host names need not exist.
    auto request = cloud::cloud_request(context, "PUT", "https://vask.example:8443", "/sync/archive", "ab12");
    EXPECT_EQ(request.method, "PUT");
    EXPECT_EQ(request.url, "https://vask.example:8443/sync/archive");
    EXPECT_EQ(request.redirects, net::Redirects::None);
    EXPECT_EQ(request.total_limit, context.request_limit);
    EXPECT_EQ(request.ca_file, context.ca_file);
    EXPECT_EQ(request.headers, (std::vector<std::pair<std::string, std::string>> { { "Authorization", "Bearer ab12" } }));
    EXPECT_EQ(request.body, std::nullopt);

    auto signed_out = cloud::cloud_request(context, "POST", "https://vask.example", "/auth/device/start");
    EXPECT_TRUE(signed_out.headers.empty());
    cloud::set_json_body(signed_out, { { "deviceCode", "x" }, { "n", 1 } });
    EXPECT_EQ(signed_out.body, R"({"deviceCode":"x","n":1})");
    EXPECT_EQ(signed_out.headers,
        (std::vector<std::pair<std::string, std::string>> { { "Content-Type", "application/json" } }));

    // A content type the caller chose stays the only one.
    auto typed = cloud::cloud_request(context, "POST", "https://vask.example", "/logout");
    // Header names do not depend on letter case, so this one already counts as Content-Type and a
    // second must not be added.
    typed.headers.emplace_back("content-type", "application/json; charset=utf-8");
    cloud::set_json_body(typed, nlohmann::ordered_json::object());
    EXPECT_EQ(typed.headers.size(), 1u);
}

TEST_F(CloudClient, BearerGoesOnlyIntoTheAuthorizationHeader)
{
    std::string const token = service.issue_token({ "u", "u@x.test", true });
    auto reply = get("/me", token);
    ASSERT_TRUE(reply) << reply.error();
    auto const log = service.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token);
    // The token may not appear a second time in another header, nor in the path or the body
    // checked below.
    for (auto const& [name, value] : log[0].headers) {
        if (name != "Authorization") {
            EXPECT_EQ(value.find(token), std::string::npos) << name;
        }
    }
    EXPECT_EQ(log[0].path.find(token), std::string::npos);
    EXPECT_TRUE(log[0].body.empty());

    // A token that would break the header never leaves the program.
    service.clear_requests();
    // CR and LF inside the token would end the header and begin another one. The request fails
    // before it is sent, with the same message as an unreachable service.
    auto refused = get("/me", "abc\r\nX-Injected: 1");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Can't reach Vask Cloud. Your local setup still works.");
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CloudClient, EachFailureGivesItsMessage)
{
    std::string const html = "<!doctype html><title>Bad gateway</title>";
    struct Case {
        std::string name;
        Scripted script;
        std::optional<std::string> message; // none: the value is read
    };
    // The checks apply in order. Size comes first: 32768 bytes pass, 32769 do not, and an
    // oversized error loses its own text. Then the body must be JSON, whatever the status, so an
    // empty 500 is an unexpected response. Last, a status that is no success gives its error text,
    // even an empty one, or the fixed sentence when error is missing or no text.
    Case const cases[] = {
        { "error text", Scripted::reply(500, R"({"error":"The service is down for maintenance."})"),
            "The service is down for maintenance." },
        { "empty error text", Scripted::reply(409, R"({"error":""})"), "" },
        { "error as number", Scripted::reply(500, R"({"error":5})"), "Cloud request failed." },
        { "array body", Scripted::reply(500, R"(["error"])"), "Cloud request failed." },
        { "object without error", Scripted::reply(404, R"({"detail":"no"})"), "Cloud request failed." },
        { "HTML error page", Scripted::reply(502, html, "text/html"), "The service sent an unexpected response." },
        { "HTML with 200", Scripted::reply(200, html, "text/html"), "The service sent an unexpected response." },
        { "empty 200", Scripted::reply(200, ""), "The service sent an unexpected response." },
        { "empty 500", Scripted::reply(500, ""), "The service sent an unexpected response." },
        { "trailing text", Scripted::reply(200, R"({"ok":true} and more)"), "The service sent an unexpected response." },
        { "redirect with JSON", Scripted::redirect("/elsewhere", 302, "{}"), "Cloud request failed." },
        { "redirect without body", Scripted::redirect("/elsewhere", 301), "The service sent an unexpected response." },
        { "exactly the cap", Scripted::sized(200, 32'768), std::nullopt },
        { "one byte over the cap", Scripted::sized(200, 32'769), "Cloud response is too large." },
        { "error over the cap", Scripted::sized(500, 40'000, R"({"error":"big"})"), "Cloud response is too large." },
        { "dropped mid-body", Scripted::drop_mid_body(), "The connection to Vask Cloud broke off. Try again." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        service.script("GET", "/sync", c.script);
        service.clear_requests();
        auto reply = get("/sync");
        if (c.message) {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), *c.message);
        } else {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_TRUE(reply->is_object());
        }
        // Nothing is retried and no redirect is followed.
        EXPECT_EQ(service.requests().size(), 1u);
    }
}

TEST_F(CloudClient, NoResponseIsUnreachableAndAnAnswerCutOffByTheTimeLimitIsSlow)
{
    service.script("GET", "/sync", Scripted::stall());
    context.request_limit = 300ms;
    auto const start = std::chrono::steady_clock::now();
    auto stalled = get("/sync");
    ASSERT_FALSE(stalled);
    EXPECT_EQ(stalled.error(), "Can't reach Vask Cloud. Your local setup still works.");
    // The bound lies far above the 300 ms limit, so a busy machine still passes, but a wait that
    // ignores the limit does not.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    // The limit must outlast the connection and the head on a busy machine, or the cut-off lands
    // before the answer began and reads as no answer at all.
    context.request_limit = 2s;
    service.script("GET", "/sync", Scripted::stall_mid_body());
    auto slow = get("/sync");
    ASSERT_FALSE(slow);
    EXPECT_EQ(slow.error(), "Vask Cloud is answering too slowly. Try again in a moment.");

    // Nothing listens on a port that was just given up.
    int closed_port = 0;
    {
        // Starting a server yields a port that was free. The server is gone at the end of the
        // block, so connecting to that port is refused.
        test::LoopbackServer gone;
        gone.start();
        closed_port = gone.port();
    }
    auto refused = cloud::read_cloud_reply(
        cloud::cloud_request(context, "GET", "https://127.0.0.1:" + std::to_string(closed_port), "/me"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Can't reach Vask Cloud. Your local setup still works.");
}

TEST_F(CloudClient, CertificateOfAnotherAuthorityIsRefused)
{
    // The impostor gets its own folder, so its certificate files do not mix with those of the
    // fixture's service.
    test::TempDir folder;
    test::FakeCloudService impostor(folder.path(), test::Certificate::Foreign);
    // Tries the file of authorities the impostor offers, then an empty path, which stands for
    // those of the system. Its certificate must fail against both.
    for (auto const& ca_file : { impostor.ca_file().string(), std::string() }) {
        SCOPED_TRACE(ca_file.empty() ? "system authorities" : "the certificate it should have had");
        context.ca_file = ca_file;
        auto reply = cloud::read_cloud_reply(cloud::cloud_request(context, "GET", impostor.origin(), "/sync"));
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), "Can't reach Vask Cloud. Your local setup still works.");
    }
    // The connection fails during the certificate check, before any request is sent, so the
    // impostor learns neither path nor headers.
    EXPECT_TRUE(impostor.requests().empty());
}

TEST_F(CloudClient, CappedBodyReadsAnyStatusWithinItsCap)
{
    // The archive is stored for the same user the token below is issued to, and its 1000 bytes are
    // set against caps of 1000 and 999.
    service.set_stored("u", { 3, std::string(1000, 'z'), 5 });
    std::string const token = service.issue_token({ "u", "u@x.test", true });
    auto exact = cloud::read_capped_body(cloud::cloud_request(context, "GET", service.origin(), "/sync/archive", token), 1000);
    ASSERT_TRUE(exact) << exact.error().message;
    EXPECT_EQ(exact->status, 200);
    EXPECT_EQ(exact->body, std::string(1000, 'z'));

    // The cap includes its own value: the same body passed with 1000 and is one byte too long for
    // 999.
    auto over = cloud::read_capped_body(cloud::cloud_request(context, "GET", service.origin(), "/sync/archive", token), 999);
    ASSERT_FALSE(over);
    EXPECT_EQ(over.error().failure, net::Failure::TooLarge);
    EXPECT_EQ(over.error().message, "Cloud response is too large.");

    // Without a token the service answers 401. That is still a result here, not an error, so a
    // caller of read_capped_body must look at the status itself.
    auto refused = cloud::read_capped_body(cloud::cloud_request(context, "GET", service.origin(), "/sync/archive"), 999);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 401);
}

} // namespace
