/*
 * Runs net::perform against a real HTTP or HTTPS server on the loopback address, so that what
 * reaches the wire and how a broken transfer is reported are tested together. Each networked test
 * registers its handlers, starts the server and only then builds its requests from the server's
 * origin. Any HTTP status counts as a successful result. Errors fall into four kinds: a request
 * that can't be sent as given, no usable reply, a body that broke off after the head, and a body
 * above the cap. Cache lifetimes and reason phrases are checked without a server.
 */
#include "net/http.h"

#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "support/tls_certificate.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>

namespace {

using namespace std::chrono_literals;

// Sets the address alone, so each test shows the defaults of net::Request except where it changes
// a field itself.
net::Request get(std::string url)
{
    net::Request request;
    request.url = std::move(url);
    return request;
}

TEST(Http, ReturnsStatusAndBodyOfAnyStatus)
{
    test::LoopbackServer fake;
    fake.server().Get("/ok", [](auto const&, auto& res) { res.set_content("[1,2]", "application/json"); });
    fake.server().Get("/missing", [](auto const&, auto& res) {
        res.status = 404;
        res.set_content(R"({"error":"no"})", "application/json");
    });
    fake.server().Get("/empty", [](auto const&, auto& res) { res.status = 204; });
    fake.start();

    auto ok = net::perform(get(fake.origin() + "/ok"));
    ASSERT_TRUE(ok) << ok.error().detail;
    EXPECT_EQ(ok->status, 200);
    EXPECT_EQ(ok->body, "[1,2]");
    // The length comes from the reply's header: "[1,2]" is 5 bytes.
    EXPECT_EQ(ok->content_length, 5u);

    auto missing = net::perform(get(fake.origin() + "/missing"));
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_EQ(missing->body, R"({"error":"no"})");

    auto skipped = get(fake.origin() + "/missing");
    // This switch concerns error statuses alone. The 404 is still a result and not a failure, but
    // its body comes back empty.
    skipped.read_error_body = false;
    auto head_only = net::perform(skipped);
    ASSERT_TRUE(head_only) << head_only.error().detail;
    EXPECT_EQ(head_only->status, 404);
    EXPECT_EQ(head_only->body, "");

    // Only the status is wanted: no body is read, whatever the status.
    for (auto const* path : { "/ok", "/missing" }) {
        SCOPED_TRACE(path);
        auto status_only = get(fake.origin() + path);
        // Unlike read_error_body this also drops the body of a 200.
        status_only.read_body = false;
        auto head = net::perform(status_only);
        ASSERT_TRUE(head) << head.error().detail;
        EXPECT_EQ(head->status, std::string_view(path) == "/ok" ? 200 : 404);
        EXPECT_EQ(head->body, "");
    }

    auto empty = net::perform(get(fake.origin() + "/empty"));
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->status, 204);
    EXPECT_EQ(empty->body, "");
}

TEST(Http, SendsMethodHeadersAndBodyAndNothingOfItsOwn)
{
    test::LoopbackServer fake;
    // The handler fills these while the request runs. They are read after perform() has returned,
    // when the reply shows that the handler is through with them.
    httplib::Headers seen_headers;
    std::string seen_method, seen_body;
    fake.server().Put("/sync/archive", [&](httplib::Request const& req, httplib::Response& res) {
        seen_method = req.method;
        seen_headers = req.headers;
        seen_body = req.body;
        res.set_content("{}", "application/json");
    });
    fake.start();

    net::Request request = get(fake.origin() + "/sync/archive");
    request.method = "PUT";
    request.headers = { { "Authorization", "Bearer t0ken" }, { "X-Base-Revision", "7" } };
    // More than 65536 bytes, so the body does not fit into a single 64 KiB buffer and its sending
    // must continue where it stopped.
    request.body = std::string(70000, 'z');
    auto reply = net::perform(request);
    ASSERT_TRUE(reply) << reply.error().detail;
    EXPECT_EQ(seen_method, "PUT");
    EXPECT_EQ(seen_body, std::string(70000, 'z'));
    EXPECT_EQ(seen_headers.find("Authorization")->second, std::string("Bearer t0ken"));
    EXPECT_EQ(seen_headers.find("X-Base-Revision")->second, std::string("7"));
    // No user agent, no expectation, no form content type that the caller did not ask for.
    EXPECT_FALSE(seen_headers.contains("User-Agent"));
    EXPECT_FALSE(seen_headers.contains("Expect"));
    EXPECT_FALSE(seen_headers.contains("Content-Type"));
    EXPECT_FALSE(seen_headers.contains("Cookie"));

    net::Request bad = get(fake.origin() + "/sync/archive");
    // A line break inside a value would end the header and start a second one, so the request is
    // refused as malformed instead of being sent with an extra header.
    bad.headers = { { "Authorization", "Bearer a\r\nX-Injected: 1" } };
    auto refused = net::perform(bad);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure, net::Failure::BadRequest);
}

TEST(Http, BodyCapIsExactAndPiecesAreReported)
{
    test::LoopbackServer fake;
    fake.server().Get("/body", [](auto const&, auto& res) { res.set_content(std::string(32768, 'a'), "text/plain"); });
    fake.server().Get("/chunked", [](auto const&, httplib::Response& res) {
        // Called again with the growing offset: at 0, 1000 and 2000 it writes a piece, at 3000 it
        // ends the body. Chunked replies carry no length.
        res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            if (offset >= 3000)
                sink.done();
            else
                sink.write(std::string(1000, 'c').data(), 1000);
            return true;
        });
    });
    // Atomic, because the test sets it while the handler is polling it.
    std::atomic<bool> release = false;
    fake.server().Get("/held", [&release](auto const&, httplib::Response& res) {
        // Announces 32768 bytes, sends 1000 and then holds the rest back. The wait ends on release
        // or after 2000 rounds of 10 ms, about 20 seconds, and returning false gives up the
        // connection.
        res.set_content_provider(32768, "text/plain", [&release](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset == 0)
                return sink.write(std::string(1000, 'h').data(), 1000);
            for (int wait = 0; wait < 2000 && !release; ++wait)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            return false;
        });
    });
    fake.start();

    auto exact = get(fake.origin() + "/body");
    // A body of exactly the cap is still allowed; the next request, with a cap one byte lower, is
    // refused.
    exact.body_cap = 32768;
    std::size_t pieces_total = 0;
    std::optional<std::uint64_t> announced;
    // The callback gets the size of the new piece and not a running total, so the pieces are added
    // up here.
    exact.on_piece = [&](std::size_t piece, std::optional<std::uint64_t> length) {
        pieces_total += piece;
        announced = length;
    };
    auto read = net::perform(exact);
    ASSERT_TRUE(read) << read.error().detail;
    EXPECT_EQ(read->body.size(), 32768u);
    EXPECT_EQ(pieces_total, 32768u);
    EXPECT_EQ(announced, 32768u);

    auto over = get(fake.origin() + "/body");
    over.body_cap = 32767;
    auto refused = net::perform(over);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure, net::Failure::TooLarge);

    // A body announced above the cap is refused on its head: the rest, held back until the
    // request has ended, is never waited for.
    auto held = get(fake.origin() + "/held");
    held.body_cap = 32767;
    // Bounds the test should the refusal not come from the head. Running into this limit would not
    // be reported as TooLarge.
    held.total_limit = std::chrono::seconds(20);
    std::size_t held_pieces = 0;
    held.on_piece = [&](std::size_t piece, std::optional<std::uint64_t>) { held_pieces += piece; };
    auto refused_on_head = net::perform(held);
    // Set before the assertion, since a failed ASSERT leaves the test at once and the handler
    // would go on waiting.
    release = true;
    ASSERT_FALSE(refused_on_head);
    EXPECT_EQ(refused_on_head.error().failure, net::Failure::TooLarge);
    // The 1000 bytes that were sent must not be reported as progress, because the refusal comes
    // before any of the body is accepted.
    EXPECT_EQ(held_pieces, 0u);

    auto chunked = get(fake.origin() + "/chunked");
    // Starts as true so that only a callback without a length can turn it false; a callback that
    // never ran would fail the test.
    bool length_known = true;
    chunked.on_piece = [&](std::size_t, std::optional<std::uint64_t> length) { length_known = length.has_value(); };
    auto unsized = net::perform(chunked);
    ASSERT_TRUE(unsized) << unsized.error().detail;
    EXPECT_EQ(unsized->body.size(), 3000u);
    EXPECT_FALSE(length_known);
    EXPECT_EQ(unsized->content_length, std::nullopt);
}

TEST(Http, TellsNoReplyFromABodyThatBrokeOff)
{
    test::LoopbackServer fake;
    std::atomic<bool> release { false };
    fake.server().Get("/stall", [&](auto const&, auto& res) {
        // This loop has no limit of its own, so the test must set release before any assertion
        // that could leave early.
        while (!release)
            std::this_thread::sleep_for(10ms);
        res.set_content("late", "text/plain");
    });
    fake.server().Get("/broken", [](auto const&, httplib::Response& res) {
        // The head promises 100 bytes and ten arrive. The client has a status by then, which is
        // what separates this case from no reply at all.
        res.set_content_provider(100, "application/zip", [](std::size_t offset, std::size_t, httplib::DataSink& sink) {
            if (offset > 0)
                return false; // drops the connection after the first ten bytes
            sink.write("0123456789", 10);
            return true;
        });
    });
    fake.server().Get("/trickle", [](auto const&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [](std::size_t offset, httplib::DataSink& sink) {
            // Forty bytes at 50 ms each take at least 2 seconds. Data keeps coming all the time,
            // so only a limit on the whole request can stop it, not one on silence.
            if (offset >= 40)
                sink.done();
            else {
                std::this_thread::sleep_for(50ms);
                sink.write("x", 1);
            }
            return true;
        });
    });
    fake.start();

    auto stalled = get(fake.origin() + "/stall");
    stalled.total_limit = 300ms;
    auto start = std::chrono::steady_clock::now();
    auto no_reply = net::perform(stalled);
    release = true;
    ASSERT_FALSE(no_reply);
    EXPECT_EQ(no_reply.error().failure, net::Failure::NoResponse);
    // Far above the 300 ms limit to allow for a slow machine, yet low enough to show that the
    // limit ended the request.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);

    auto broken = net::perform(get(fake.origin() + "/broken"));
    ASSERT_FALSE(broken);
    EXPECT_EQ(broken.error().failure, net::Failure::BrokenAfterHead);

    auto trickled = get(fake.origin() + "/trickle");
    // Long enough for the head and a few bytes, but well short of the full 2 seconds, so the cut
    // falls inside the body.
    trickled.total_limit = 400ms;
    auto cut = net::perform(trickled);
    ASSERT_FALSE(cut);
    EXPECT_EQ(cut.error().failure, net::Failure::BrokenAfterHead);

    // Nothing listens on a port that was just given up.
    int closed_port = 0;
    {
        // The server gets a free port and gives it up at the end of this scope; the number is kept
        // to have an address where a connection is refused.
        test::LoopbackServer gone;
        gone.start();
        closed_port = gone.port();
    }
    auto refused = net::perform(get("http://127.0.0.1:" + std::to_string(closed_port) + "/"));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().failure, net::Failure::NoResponse);

    // The bracket of the IPv6 address is never closed, so the address fails before any connection
    // is tried.
    auto unparsable = net::perform(get("http://[::1"));
    ASSERT_FALSE(unparsable);
    EXPECT_EQ(unparsable.error().failure, net::Failure::BadRequest);
}

TEST(Http, RedirectsAreHandedBackOrFollowedOnlyToHttps)
{
    test::LoopbackServer fake;
    fake.server().Get("/moved", [&](auto const&, httplib::Response& res) {
        res.set_redirect(fake.origin() + "/target", 302);
    });
    fake.server().Get("/target", [](auto const&, auto& res) { res.set_content("here", "text/plain"); });
    fake.start();

    // By default a redirect is an ordinary result: the caller sees the 302 and can decide for
    // itself.
    auto kept = net::perform(get(fake.origin() + "/moved"));
    ASSERT_TRUE(kept);
    EXPECT_EQ(kept->status, 302);

    auto follow = get(fake.origin() + "/moved");
    // The target is on the same plain HTTP server, so following is refused. That is reported as
    // NoResponse although the 302 itself did arrive.
    follow.redirects = net::Redirects::HttpsOnly;
    auto refused = net::perform(follow);
    ASSERT_FALSE(refused) << refused->body;
    EXPECT_EQ(refused.error().failure, net::Failure::NoResponse);
}

TEST(Http, ChecksCertificatesAndTrustsOnlyWhatItIsGiven)
{
    test::TempDir folder;
    auto certificate = test::make_tls_certificate(folder.path());
    // Passing a certificate makes the server speak TLS, and its origin changes to match.
    test::LoopbackServer fake(certificate);
    fake.server().Get("/me", [](auto const&, auto& res) { res.set_content("{}", "application/json"); });
    fake.start();

    // Nothing vouches for the newly made certificate. A failed handshake yields no HTTP reply, so
    // it counts as NoResponse.
    auto untrusted = net::perform(get(fake.origin() + "/me"));
    ASSERT_FALSE(untrusted);
    EXPECT_EQ(untrusted.error().failure, net::Failure::NoResponse);

    auto trusting = get(fake.origin() + "/me");
    // The certificate itself serves as the authority for this one request.
    trusting.ca_file = certificate.certificate.string();
    auto trusted = net::perform(trusting);
    ASSERT_TRUE(trusted) << trusted.error().detail;
    EXPECT_EQ(trusted->body, "{}");

    // The certificate names 127.0.0.1 and localhost only.
    auto other_name = get("https://127.0.0.2:" + std::to_string(fake.port()) + "/me");
    other_name.ca_file = certificate.certificate.string();
    auto wrong_host = net::perform(other_name);
    ASSERT_FALSE(wrong_host);
    EXPECT_EQ(wrong_host.error().failure, net::Failure::NoResponse);
}

TEST(Http, APoolKeepsTheConnectionAndItsTlsForTheNextRequest)
{
    test::TempDir folder;
    auto certificate = test::make_tls_certificate(folder.path());
    test::LoopbackServer fake(certificate);
    std::mutex mutex;
    // A new connection comes from a new local port and a reused one keeps its port, so the number
    // of different ports is the number of connections.
    std::set<int> client_ports;
    fake.server().Get("/icon", [&](httplib::Request const& req, httplib::Response& res) {
        std::lock_guard lock(mutex);
        client_ports.insert(req.remote_port);
        res.set_header("Cache-Control", "max-age=60");
        res.set_content("picture", "image/png");
    });
    fake.start();
    // Sends three equal requests one after another and returns how many connections the server
    // saw. The set is emptied first so that the two runs below don't add up.
    auto connections_for = [&](net::ConnectionPool* pool) {
        client_ports.clear();
        for (int i = 0; i < 3; ++i) {
            auto request = get(fake.origin() + "/icon");
            request.ca_file = certificate.certificate.string();
            request.pool = pool;
            auto reply = net::perform(request);
            EXPECT_TRUE(reply && reply->body == "picture");
            // The name is looked up in another case than the server sent. A failed request gives
            // nullopt here, so it is reported without reading a missing reply.
            EXPECT_EQ(reply ? net::header_value(*reply, "cache-CONTROL") : std::nullopt, "max-age=60");
        }
        std::lock_guard lock(mutex);
        return client_ports.size();
    };

    // Without a pool nothing outlives a request: three requests, three connections. With one pool
    // the second and third reuse the first connection and need no new handshake.
    EXPECT_EQ(connections_for(nullptr), 3u);
    net::ConnectionPool pool;
    EXPECT_EQ(connections_for(&pool), 1u);
}

TEST(Http, CacheLifetimeAsAPrivateCacheReadsIt)
{
    using std::chrono::seconds;
    constexpr std::int64_t NOW = 1'700'000'000; // Tue, 14 Nov 2023 22:13:20 GMT
    struct Case {
        std::vector<std::pair<std::string, std::string>> headers;
        // nullopt means the reply must not be stored at all (no-store); zero means it may be
        // stored but is stale at once.
        std::optional<seconds> lifetime;
    };
    // Age is taken off max-age and stops at zero: 60 - 20 = 40, while 60 - 600 gives 0. max-age
    // wins over Expires, and no-cache wins over max-age. Expires counts from Date, or from NOW
    // when there is no Date. With Last-Modified alone, a tenth of the age is used: 10 hours are
    // 36000 seconds and give 3600. Three years would give over 100 days and are held to one day,
    // and a date in the future gives 0.
    for (auto const& [headers, lifetime] : std::initializer_list<Case> {
             { {}, seconds(0) },
             { { { "Cache-Control", "public, max-age=2592000" } }, seconds(2592000) },
             { { { "cache-control", "max-age=\"60\"" } }, seconds(60) },
             { { { "Cache-Control", "max-age=60" }, { "Age", "20" } }, seconds(40) },
             { { { "Cache-Control", "max-age=60" }, { "Age", "600" } }, seconds(0) },
             { { { "Cache-Control", "max-age=soon" } }, seconds(0) },
             { { { "Cache-Control", "max-age=60, no-cache" } }, seconds(0) },
             { { { "Cache-Control", "private" }, { "Cache-Control", "no-store" } }, std::nullopt },
             { { { "Cache-Control", "max-age=60" }, { "Expires", "Wed, 15 Nov 2023 22:13:20 GMT" } }, seconds(60) },
             { { { "Date", "Tue, 14 Nov 2023 22:13:20 GMT" }, { "Expires", "Tue, 14 Nov 2023 23:13:20 GMT" } },
                 seconds(3600) },
             { { { "Expires", "Tue, 14 Nov 2023 23:13:20 GMT" } }, seconds(3600) },
             { { { "Expires", "0" } }, seconds(0) },
             { { { "Expires", "Mon, 13 Nov 2023 22:13:20 GMT" } }, seconds(0) },
             { { { "Last-Modified", "Tue, 14 Nov 2023 12:13:20 GMT" } }, seconds(3600) },
             { { { "Last-Modified", "Sat, 14 Nov 2020 22:13:20 GMT" } }, seconds(24 * 3600) },
             { { { "Last-Modified", "Wed, 15 Nov 2023 22:13:20 GMT" } }, seconds(0) },
         }) {
        net::Response response;
        response.status = 200;
        response.headers = headers;
        // Names the failing row by its headers, as the table has no titles.
        std::string described;
        for (auto const& [name, value] : headers)
            described += name + ": " + value + "; ";
        EXPECT_EQ(net::cache_lifetime(response, NOW), lifetime) << described;
    }
}

TEST(Http, ReasonPhrases)
{
    EXPECT_EQ(net::reason_phrase(404), "Not Found");
    EXPECT_EQ(net::reason_phrase(503), "Service Unavailable");
    // A code without a known phrase gives an empty text and not an error.
    EXPECT_EQ(net::reason_phrase(299), "");
}

} // namespace
