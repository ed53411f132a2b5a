/*
 * Tests get_json, which fetches an address and keeps the members of the reply that a JsonShape
 * names, and the readers that take single values out of such a reply. Local servers play scripted
 * answers, so every outcome of a fetch can be brought about: error status, bad body, excess size,
 * slowness or an unknown certificate. All of these give an empty optional. The readers are tested
 * on their own, with JSON parsed in the test.
 */
#include "net/web_json.h"

#include "support/fake_web_api.h"
#include "support/loopback_server.h"
#include "support/peak_memory.h"
#include "support/temp_dir.h"
#include "support/tls_certificate.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>

namespace {

using namespace std::chrono_literals;
using test::Fault;

// The members these tests read of their replies.
net::JsonShape const REPLY = net::JsonShape::object(
    {}, { net::JsonShape::boolean("ok"), net::JsonShape::number("count"), net::JsonShape::number("id") });

TEST(GetJson, GivesTheParsedBodyOrNothing)
{
    test::FakeWebApi fake;
    struct Case {
        char const* name;
        test::Answer answer;
        // Three outcomes must be told apart: no value when the fetch failed, a JSON null when
        // valid JSON came but was no object, and an object with the members kept. A braced pair
        // such as { "ok", true } inside braces builds an object, not an array.
        std::optional<nlohmann::json> value;
    };
    // An error status outweighs a readable body, while 202 counts as success. A body must be one
    // complete JSON value in valid UTF-8, with nothing before or after it but blanks.
    Case const cases[] = {
        { "404 with a JSON body", { Fault::NotFound }, std::nullopt },
        { "503 with a JSON body", { Fault::Unavailable }, std::nullopt },
        { "another error status", test::custom(429, R"({"errors":[]})"), std::nullopt },
        // A reply, of which nothing is kept: the whole is no object.
        { "200 and an empty array", test::custom(200, " [ ] "), nlohmann::json() },
        { "200 and a bare number", test::custom(200, "5"), nlohmann::json() },
        { "a status that is not an error", test::custom(202, R"({"ok":true})"), nlohmann::json { { "ok", true } } },
        { "200 and no body", { Fault::Empty }, std::nullopt },
        { "204 and no body", { Fault::NoContent }, std::nullopt },
        { "a body cut short", { Fault::Malformed }, std::nullopt },
        { "text after the value", test::custom(200, "[] []"), std::nullopt },
        { "a byte-order mark", test::custom(200, "\xEF\xBB\xBF[]"), std::nullopt },
        { "broken UTF-8", test::custom(200, "[\"\xff\"]"), std::nullopt },
        { "nesting deeper than the reader allows", test::custom(200, std::string(200, '[') + std::string(200, ']')), std::nullopt },
        { "a redirect to plain http", { Fault::RedirectToHttp }, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        fake.script("/v1/users/1284561", { c.answer });
        EXPECT_EQ(net::get_json(fake.origin() + "/v1/users/1284561", REPLY), c.value);
    }
    // An address that does not parse, and a port where nobody listens.
    EXPECT_EQ(net::get_json("http://[::1", REPLY), std::nullopt);
    int closed_port = 0;
    {
        // The server lives only in this block. Its destructor frees the port before the fetch,
        // which leaves a port number that was valid a moment ago and has no listener.
        test::LoopbackServer gone;
        gone.start();
        closed_port = gone.port();
    }
    EXPECT_EQ(net::get_json("http://127.0.0.1:" + std::to_string(closed_port) + "/v1/games", REPLY), std::nullopt);
}

TEST(GetJson, GivesUpAtItsTimeLimit)
{
    test::FakeWebApi fake;
    // At 50 ms a step, bytes keep arriving well within the 400 ms limit. The fetch must still give
    // up, so the limit covers the whole reply and not the gap between two pieces.
    fake.trickle_pace = 50ms;
    net::JsonFetch const short_limit { 400ms, {} };
    // A server that answers after 9 s, and one whose body ({"count":42}, 12 bytes) takes 600 ms.
    std::string const count = fake.origin() + "/v1/users/1284561/friends/count";
    // The answers are used up in order, one for each of the three fetches below.
    fake.script("/v1/users/1284561/friends/count", { { Fault::Stall }, { Fault::Trickle }, { Fault::Trickle } });
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(net::get_json(count, REPLY, short_limit), std::nullopt);
    EXPECT_EQ(net::get_json(count, REPLY, short_limit), std::nullopt);
    // Two limits of 400 ms come to about 0.8 s; waiting out the 9 s stall would break this bound.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
    // Given time, the same trickle is a reply.
    EXPECT_EQ(net::get_json(count, REPLY, { 5s, {} }), (nlohmann::json { { "count", 42 } }));
}

TEST(GetJson, RefusesBodiesOverItsCap)
{
    test::FakeWebApi fake;
    // Valid JSON one byte over the cap, built and handed over without copies of 32 MiB.
    std::string body(net::JSON_BODY_CAP + 1, ' ');
    body.front() = '[';
    body.back() = ']';
    // An initializer list would copy its elements, so the answer is moved in with push_back
    // instead.
    std::vector<test::Answer> answers;
    answers.push_back(test::custom(200, std::move(body)));
    fake.script("/v1/games", std::move(answers));
    EXPECT_EQ(net::get_json(fake.origin() + "/v1/games", REPLY), std::nullopt);
}

// A body within the cap made of 16 million tiny values: parsed whole into a tree, it cost over a
// gigabyte and tens of seconds. Refused within a memory bound of the body's own order.
TEST(GetJson, RefusesAReplyOfMillionsOfTinyValuesWithinAMemoryBound)
{
    constexpr std::size_t VALUES = 16'000'000;
    test::FakeWebApi fake;
    // Commas fill the even places and zeros the odd ones, then the two ends become brackets. With
    // 3 values, ",0,0,0," turns into "[0,0,0]".
    std::string body(VALUES * 2 + 1, ',');
    for (std::size_t i = 0; i < VALUES; ++i)
        body[i * 2 + 1] = '0';
    body.front() = '[';
    body.back() = ']';
    // Being within the cap, the body cannot be refused for its size, so the refusal below must
    // come from reading it.
    ASSERT_LE(body.size(), net::JSON_BODY_CAP);
    std::vector<test::Answer> answers;
    answers.push_back(test::custom(200, std::move(body)));
    fake.script("/v1/games", std::move(answers));

    // Measuring starts once the body exists, so that building it does not count as growth. The
    // time taken is only recorded, because it varies too much between machines to be a bound.
    test::PeakMemory const peak;
    auto const started = std::chrono::steady_clock::now();
    EXPECT_EQ(net::get_json(fake.origin() + "/v1/games", REPLY), std::nullopt);
    auto const took = std::chrono::steady_clock::now() - started;
    long const grown_mib = peak.grown_mib();
    ::testing::Test::RecordProperty("peak_growth_mib", std::to_string(grown_mib));
    ::testing::Test::RecordProperty(
        "milliseconds", std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count()));
    // The body itself (32 MB, received in growing pieces) and the sanitizers' own bookkeeping.
    EXPECT_LT(grown_mib, 256);
}

TEST(GetJson, TrustsOnlyTheCertificateItIsGiven)
{
    test::TempDir folder;
    auto const certificate = test::make_tls_certificate(folder.path());
    test::LoopbackServer fake(certificate);
    fake.server().Get("/v1/users/7", [](auto const&, auto& res) { res.set_content(R"({"id":7})", "application/json"); });
    fake.start();
    // The certificate was made for this test, so without being named it is not accepted. The
    // second fetch passes its path along with the time limit, and the same address then answers.
    EXPECT_EQ(net::get_json(fake.origin() + "/v1/users/7", REPLY), std::nullopt);
    EXPECT_EQ(net::get_json(fake.origin() + "/v1/users/7", REPLY, { 8000ms, certificate.certificate.string() }),
        (nlohmann::json { { "id", 7 } }));
}

TEST(WebValues, WholeNumbersAndTextsAreReadLeniently)
{
    // "largest" is 2^64 - 1, the top of the 64-bit range, and "past" is one more.
    auto const reply = nlohmann::json::parse(R"({
        "five": 5, "largest": 18446744073709551615, "past": 18446744073709551616, "negative": -5,
        "fraction": 5.0, "exponent": 5e0, "quoted": "5", "none": null, "name": "Kart Rush", "empty": ""
    })");
    // A number counts as whole only when written as one: 5.0 and 5e0 give nothing, and a quoted
    // "5" is a text. An empty text is still a value, unlike null or a missing member.
    struct Case {
        char const* key;
        std::optional<std::uint64_t> number;
        std::optional<std::string> text;
    };
    Case const cases[] = {
        { "five", 5, std::nullopt },
        { "largest", 18446744073709551615ull, std::nullopt },
        { "past", std::nullopt, std::nullopt },
        { "negative", std::nullopt, std::nullopt },
        { "fraction", std::nullopt, std::nullopt },
        { "exponent", std::nullopt, std::nullopt },
        { "quoted", std::nullopt, "5" },
        { "none", std::nullopt, std::nullopt },
        { "missing", std::nullopt, std::nullopt },
        { "name", std::nullopt, "Kart Rush" },
        { "empty", std::nullopt, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.key);
        EXPECT_EQ(net::whole_number(reply, c.key), c.number);
        EXPECT_EQ(net::text(reply, c.key), c.text);
    }
    // The key "0" is not taken as an index into the array, and asking a bare number for a member
    // gives null; neither throws.
    EXPECT_EQ(net::whole_number(nlohmann::json::array({ 5 }), "0"), std::nullopt);
    EXPECT_TRUE(net::member(nlohmann::json(5), "data").is_null());
}

} // namespace
