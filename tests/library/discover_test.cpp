/*
 * Runs library::discover against a fake web server, with the fixture's clock at 1,700,000,000, to
 * check how rows are fetched, built, cached and replaced by older ones when fetching fails. A test
 * first scripts the server's answers or writes discover.json, then compares the reply with the
 * requests that arrived and with what the cache holds afterwards. Both the request log and the
 * cache file outlive a single call, so the tests that loop over cases count requests as a
 * difference, or rewrite or remove the file between cases.
 */
#include "library/discover.h"

#include "web_data_fixture.h"

#include <limits>

namespace {

using test::custom;

constexpr char const* EXPLORE = "/explore-api/v1/get-sorts";

// The content of a cache file with `rows` copies of one row. Its title "Old" and game "Cached" are
// nothing the fake server sends, so a reply that came from the cache can be told from a fetched
// one.
nlohmann::ordered_json cached_rows(std::int64_t fetched, std::size_t rows = 1)
{
    // Made an array explicitly, so that zero rows give [] and not null.
    auto list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < rows; ++i) {
        list.push_back({ { "id", "top-trending" }, { "title", "Old" },
            { "games", library::cards_json({ { 1, 10, "Cached", "icon", 2, 50 } }) } });
    }
    return { { "fetched", fetched }, { "rows", list } };
}

// A game as the explore answer lists it: universe 3 is named "G3" and has place 30. Without a
// place the key is left out altogether, which makes the game unusable as a card.
nlohmann::json listed(std::uint64_t universe, bool with_place = true)
{
    nlohmann::json made { { "universeId", universe }, { "name", "G" + std::to_string(universe) } };
    if (with_place)
        made["rootPlaceId"] = universe * 10;
    return made;
}

std::string sorts_body(nlohmann::json const& sorts)
{
    return nlohmann::json { { "sorts", sorts } }.dump();
}

using Discover = WebData;

TEST_F(Discover, FetchesBothSortsWithIconsAndCachesThem)
{
    auto const reply = library::discover(web(), clock);
    auto const icon = [&](std::uint64_t id) { return fake().origin() + "/images/icon/" + std::to_string(id) + ".png"; };
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0]["id"], "top-trending");
    EXPECT_EQ(reply[0]["title"], "Trending");
    EXPECT_EQ(reply[1]["id"], "top-playing-now");
    EXPECT_EQ(reply[1]["title"], "Popular Right Now");
    // Compared as text, which also pins the order of the keys.
    EXPECT_EQ(reply[0]["games"][0].dump(), R"({"universeId":5100231,"placeId":14001257,"name":"Skyline Obby","icon":")"
            + icon(5100231) + R"(","players":42110,"rating":93})");
    EXPECT_EQ(reply[1]["games"].size(), 5u);
    EXPECT_EQ(reply[1]["games"][4]["icon"], icon(5100237));

    // One explore request, then one icon request per row; a game in both rows is asked for twice.
    auto const seen = fake().requests();
    ASSERT_EQ(seen.size(), 3u);
    // The last group of the session ID is the clock's time in hex: 1,700,000,000 is 0x6553f100.
    EXPECT_EQ(seen[0].target, "/explore-api/v1/get-sorts?sessionId=00000000-0000-4000-8000-00006553f100");
    EXPECT_EQ(seen[1].params.find("universeIds")->second, "5100231,5100235,4823110,5100233");
    EXPECT_EQ(seen[2].params.find("universeIds")->second, "5100235,5100231,5100233,5100232,5100237");

    auto const cache = library::read_discover_cache();
    EXPECT_EQ(cache.fetched, 1'700'000'000);
    EXPECT_EQ(library::rows_json(cache.rows), reply);
    // The file must match byte for byte, with its key order and an indentation of two.
    EXPECT_EQ(read_data("discover.json"), nlohmann::ordered_json({ { "fetched", 1'700'000'000 }, { "rows", reply } }).dump(2));
}

TEST_F(Discover, ServesTheCacheForFifteenMinutes)
{
    constexpr auto NOW = 1'700'000'000;
    struct Case {
        char const* what;
        nlohmann::ordered_json cache;
        bool asks;
    };
    // The limit is exclusive: at 899 seconds the cache still answers, at 900 it does not. A time
    // in the future counts as fresh. The smallest signed time needs care, since NOW minus it does
    // not fit in 64 bits. The last three cases are fetched at NOW, so only their damaged content
    // can cause a request; 4294967296 is 2^32, one more than a 32-bit rating can hold.
    Case const cases[] = {
        { "899 seconds old", cached_rows(NOW - 899), false },
        { "900 seconds old", cached_rows(NOW - 900), true },
        { "from the future", cached_rows(NOW + 5000), false },
        { "fresh but without rows", cached_rows(NOW, 0), true },
        { "fetched at the start of signed time", cached_rows(std::numeric_limits<std::int64_t>::min()), true },
        { "fetched at the end of signed time", cached_rows(std::numeric_limits<std::int64_t>::max()), false },
        { "a negative card ID", [] { auto c = cached_rows(NOW); c["rows"][0]["games"][0]["universeId"] = -1; return c; }(), true },
        { "a rating past 32 bits", [] { auto c = cached_rows(NOW); c["rows"][0]["games"][0]["rating"] = 4294967296; return c; }(), true },
        { "a row given as a list", [] { auto c = cached_rows(NOW); c["rows"][0] = { "top-trending", "Old", nlohmann::ordered_json::array() }; return c; }(), true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        write_json("discover.json", c.cache);
        // The count runs on over all cases, so each one looks at the difference.
        auto const before = fake().count(EXPLORE);
        auto const reply = library::discover(web(), clock);
        EXPECT_EQ(fake().count(EXPLORE) - before, c.asks ? 1u : 0u);
        if (!c.asks) {
            EXPECT_EQ(reply, c.cache["rows"]);
        } else {
            // The cached lists here have at most one row, so two rows must come from the server.
            EXPECT_EQ(reply.size(), 2u);
        }
    }
    // A key twice, or anything after the object, spoils the cache as well.
    for (auto const* text : { R"({"fetched":1700000000,"fetched":1700000000,"rows":[]})", R"({"fetched":1,"rows":[]} x)" }) {
        SCOPED_TRACE(text);
        write_data("discover.json", std::string_view(text));
        // The rows are empty in both texts, so only `fetched` can tell a rejected file from one
        // that was accepted.
        EXPECT_EQ(library::read_discover_cache(), library::DiscoverCache {});
    }
}

TEST_F(Discover, BuildsRowsFromWhatTheSortsHold)
{
    auto twenty = nlohmann::json::array();
    for (std::uint64_t id = 1; id <= 20; ++id)
        twenty.push_back(listed(id));
    struct Case {
        char const* what;
        nlohmann::json sorts;
        nlohmann::ordered_json rows; // id, title and universes of each row
    };
    // The second case sends playing-now first and still expects trending first, so the order of
    // the rows does not follow the answer. It also shows that a row stops at twelve games, that a
    // title which is missing or not text gives way to the sort's ID, and that a row stays even
    // when none of its games can be used.
    Case const cases[] = {
        { "only playing now", { { { "sortId", "top-playing-now" }, { "sortDisplayName", "Now" }, { "games", { listed(3) } } } },
            { { "top-playing-now", "Now", { 3 } } } },
        { "a title missing or not text, twenty games, games without places",
            { { { "sortId", "top-playing-now" }, { "sortDisplayName", 5 }, { "games", { listed(1, false), listed(2, false) } } },
                { { "sortId", "top-trending" }, { "games", twenty } } },
            { { "top-trending", "top-trending", { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 } }, { "top-playing-now", "top-playing-now", nlohmann::json::array() } } },
        { "the first of two sorts with one ID, an empty title kept",
            { { { "sortId", "top-trending" }, { "sortDisplayName", "" }, { "games", { listed(4) } } },
                { { "sortId", "top-trending" }, { "sortDisplayName", "Second" }, { "games", { listed(5) } } } },
            { { "top-trending", "", { 4 } } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        fake().script(EXPLORE, { custom(200, sorts_body(c.sorts)) });
        auto const reply = library::discover(web(), clock);
        ASSERT_EQ(reply.size(), c.rows.size());
        for (std::size_t i = 0; i < reply.size(); ++i) {
            EXPECT_EQ(reply[i]["id"], c.rows[i][0]);
            EXPECT_EQ(reply[i]["title"], c.rows[i][1]);
            std::vector<std::uint64_t> universes;
            for (auto const& card : reply[i]["games"])
                universes.push_back(card["universeId"]);
            EXPECT_EQ(universes, c.rows[i][2].get<std::vector<std::uint64_t>>());
        }
        // The rows made are cached, even a single one.
        EXPECT_EQ(library::rows_json(library::read_discover_cache().rows), reply);
        // The cache just written is fresh and would answer the next case without a request.
        std::filesystem::remove(data("discover.json"));
    }
}

TEST_F(Discover, FallsBackToTheCacheOfAnyAge)
{
    // Fetched at second 5, so far past the fifteen minutes that each call must try the server
    // first.
    auto const stale = cached_rows(5);
    auto const stale_text = stale.dump(2);
    // The last two answers arrive with status 200 but hold no usable sort: one lacks the "sorts"
    // key, the other has only unknown IDs. "Top-Trending" is among them because IDs are matched
    // with their case.
    test::Answer const answers[] = {
        test::Fault::Unavailable,
        test::Fault::Malformed,
        custom(200, R"({"pages":[]})"),
        custom(200, sorts_body({ { { "sortId", "top-rated" }, { "games", { listed(1) } } }, { { "sortId", "Top-Trending" } } })),
    };
    for (auto const& answer : answers) {
        SCOPED_TRACE(answer.body);
        write_data("discover.json", stale_text);
        fake().script(EXPLORE, { answer });
        EXPECT_EQ(library::discover(web(), clock), stale["rows"]);
        // The file keeps its old `fetched` as well, so a failed attempt does not make stale rows
        // look fresh.
        EXPECT_EQ(read_data("discover.json"), stale_text);
    }
    // With no cache to fall back on, the reply is an empty list, and the failure leaves no file
    // behind.
    std::filesystem::remove(data("discover.json"));
    fake().script(EXPLORE, { test::Fault::Unavailable });
    EXPECT_EQ(library::discover(web(), clock).dump(), "[]");
    EXPECT_FALSE(read_data("discover.json"));
}

// A failed icon lookup costs only the icons: the rows come back with empty ones and are cached in
// that form.
TEST_F(Discover, RowsWithoutIconsAreStillShownAndCached)
{
    fake().always("/v1/games/icons", test::Fault::Unavailable);
    auto const reply = library::discover(web(), clock);
    ASSERT_EQ(reply.size(), 2u);
    EXPECT_EQ(reply[0]["games"][0]["name"], "Skyline Obby");
    EXPECT_EQ(reply[0]["games"][0]["icon"], "");
    EXPECT_EQ(library::rows_json(library::read_discover_cache().rows), reply);
}

} // namespace
