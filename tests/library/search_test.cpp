/*
 * Checks the game search from the typed text to the finished cards. A query is trimmed, measured
 * and encoded before it is sent; the reply's game groups are cut down to at most eight cards, and
 * a second request fetches the icons for those cards. The tests script the fake service's answers
 * and look at both the cards and the requests. An empty list means that there was nothing to show,
 * an error that the search gave no usable reply.
 */
#include "library/search.h"

#include "web_data_fixture.h"

#include <algorithm>
#include <string>

namespace {

using test::custom;

// The tail expected after the query in each full target that these tests compare. It doesn't
// depend on what was searched for.
std::string const SESSION = "&sessionId=00000000-0000-4000-8000-00006553f100&pageType=all";

// The place is ten times the universe, so the two can't be mistaken for each other. Without a
// place the key is left out altogether, not set to null.
nlohmann::json game(std::uint64_t universe, bool with_place = true)
{
    nlohmann::json made { { "universeId", universe }, { "name", "G" + std::to_string(universe) }, { "playerCount", 1 } };
    if (with_place)
        made["rootPlaceId"] = universe * 10;
    return made;
}

// The default 0 for without_place matches no universe used here, so each game then gets its place.
nlohmann::json group(char const* type, std::vector<std::uint64_t> const& universes, std::uint64_t without_place = 0)
{
    auto contents = nlohmann::json::array();
    for (auto const universe : universes)
        contents.push_back(game(universe, universe != without_place));
    // nlohmann reads a braced list of pairs that each start with a text as an object, not as an
    // array.
    return { { "contentGroupType", type }, { "contents", contents } };
}

using Search = WebData;

TEST_F(Search, FindsGamesWithTheirIcons)
{
    auto const reply = library::search(web(), "tower", clock);
    ASSERT_TRUE(reply);
    // Compared as text, which also fixes the order of the keys and of the cards.
    EXPECT_EQ(reply->dump(), R"([{"universeId":5100232,"placeId":14001258,"name":"Tower Defense Frontier","icon":")"
            + fake().origin() + R"(/images/icon/5100232.png","players":9800,"rating":70},)"
            + R"({"universeId":5100236,"placeId":14001262,"name":"Tower Climb","icon":")" + fake().origin()
            + R"(/images/icon/5100236.png","players":1200,"rating":90}])");
    auto const seen = fake().requests();
    // One request for the search and one for both icons together. The assertion also guards the
    // indexing below it.
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].target, "/search-api/omni-search?searchQuery=tower" + SESSION);
    EXPECT_EQ(seen[1].path, "/v1/games/icons");
}

TEST_F(Search, QueryLengthIsCountedInBytesAfterTrimming)
{
    struct Case {
        std::string query;
        bool sent;
    };
    // A query is sent when 2 to 60 bytes are left after trimming. The 62 bytes with a space at
    // each end shrink to 60 and pass, while 61 letters don't. The literal around "a" is split
    // because a is a hex digit and would otherwise join the escape before it.
    Case const cases[] = {
        { "a", false },
        { "  a  ", false },
        { "\xC2\xA0" "a" "\xE3\x80\x80", false }, // no-break and ideographic spaces are trimmed too
        { std::string(61, 'x'), false },
        { " " + std::string(60, 'x') + " ", true },
        { "\xC3\xA9", true }, // one character, two bytes
        { "ar", true },
    };
    for (auto const& c : cases) {
        // The quotes make leading and trailing spaces visible in a failure message.
        SCOPED_TRACE("\"" + c.query + "\"");
        auto const before = fake().count("/search-api/omni-search");
        auto const reply = library::search(web(), c.query, clock);
        ASSERT_TRUE(reply);
        if (!c.sent) {
            // A query of the wrong length is answered with an empty list, not with an error, and
            // without any request.
            EXPECT_EQ(reply->dump(), "[]");
        }
        EXPECT_EQ(fake().count("/search-api/omni-search") - before, c.sent ? 1u : 0u);
    }
}

TEST_F(Search, EncodesEveryByteButLettersAndDigits)
{
    struct Case {
        char const* query;
        char const* encoded;
    };
    // Even the marks - _ . ~ are escaped, and a space becomes %20, not a plus sign. The two bytes
    // of one accented letter are escaped one by one.
    constexpr Case cases[] = {
        { "\xC3\xA9", "%C3%A9" },
        { "a&b=c", "a%26b%3Dc" },
        { "Tower Defense", "Tower%20Defense" },
        { " Tower Defense ", "Tower%20Defense" },
        { "x+y/z?#%", "x%2By%2Fz%3F%23%25" },
        { "Az09-_.~", "Az09%2D%5F%2E%7E" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.query);
        (void)library::search(web(), c.query, clock);
        auto const seen = fake().requests();
        // Searches from the end because earlier rounds' requests are still in the list, and an
        // icon request may follow the search.
        auto const sent = std::find_if(seen.rbegin(), seen.rend(),
            [](test::SeenRequest const& request) { return request.path == "/search-api/omni-search"; });
        ASSERT_NE(sent, seen.rend());
        EXPECT_EQ(sent->target, std::string("/search-api/omni-search?searchQuery=") + c.encoded + SESSION);
    }
}

TEST_F(Search, TakesAtMostEightCardsOfGameGroups)
{
    struct Case {
        char const* what;
        nlohmann::json groups;
        std::vector<std::uint64_t> cards;
    };
    // The limit of eight runs across groups: five from the first and three from the second. A game
    // without a place doesn't use up a slot, so with game 2 dropped from nine, game 9 still gets
    // in. The group type has to match in case, and contents that aren't a list are skipped without
    // losing the next group.
    Case const cases[] = {
        { "another type first, then ten games",
            { group("Creator", { 1, 2 }), group("Game", { 11, 12, 13, 14, 15, 16, 17, 18, 19, 20 }) },
            { 11, 12, 13, 14, 15, 16, 17, 18 } },
        { "two groups of five", { group("Game", { 1, 2, 3, 4, 5 }), group("Game", { 6, 7, 8, 9, 10 }) },
            { 1, 2, 3, 4, 5, 6, 7, 8 } },
        { "a group written in lower case", { group("game", { 1, 2 }), group("Game", { 3 }) }, { 3 } },
        { "a game without a start place", { group("Game", { 1, 2, 3, 4, 5, 6, 7, 8, 9 }, 2) },
            { 1, 3, 4, 5, 6, 7, 8, 9 } },
        { "contents that are not a list", { { { "contentGroupType", "Game" }, { "contents", 4 } }, group("Game", { 5 }) },
            { 5 } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        fake().script("/search-api/omni-search", { custom(200, nlohmann::json { { "searchResults", c.groups } }.dump()) });
        auto const reply = library::search(web(), "games", clock);
        ASSERT_TRUE(reply);
        EXPECT_EQ(universes_of(*reply), c.cards);
        auto const icons = fake().requests().back();
        EXPECT_EQ(icons.path, "/v1/games/icons");
        // The icons are asked for exactly the cards kept, in their order, so dropped games cost
        // nothing in the second request.
        EXPECT_EQ(icons.params.find("universeIds")->second, library::join_ids(c.cards));
    }
}

// A name is kept as far as the page shows one, and a number too long to be a count is no count:
// the card stays, with its other fields.
TEST_F(Search, KeepsOfAGameWhatThePageCanShow)
{
    std::string const long_name = "Tower " + std::string(300, 'x');
    // The body is put together as text because the player count, a 1 with a hundred zeros, fits no
    // integer type that could be handed to the JSON library.
    std::string const contents = R"([{"universeId":7,"rootPlaceId":70,"name":")" + long_name + R"(","playerCount":1)"
        + std::string(100, '0') + R"(,"totalUpVotes":3,"totalDownVotes":1}])";
    fake().script("/search-api/omni-search",
        { custom(200, R"({"searchResults":[{"contentGroupType":"Game","contents":)" + contents + "}]}") });
    auto const reply = library::search(web(), "tower", clock);
    ASSERT_TRUE(reply);
    ASSERT_EQ(reply->size(), 1u);
    // The name is plain ASCII, so cutting by bytes here equals cutting by characters.
    EXPECT_EQ((*reply)[0]["name"], long_name.substr(0, net::NAME_TEXT.characters));
    EXPECT_EQ((*reply)[0]["players"], 0);
    // Three votes up out of four in total give 75 percent, in spite of the unusable player count
    // beside them.
    EXPECT_EQ((*reply)[0]["rating"], 75);
}

TEST_F(Search, NoGamesGiveAnEmptyListAndNoReplySaysTheSearchWasNotReached)
{
    struct Case {
        char const* what;
        test::Answer answer;
        bool reached;
    };
    // Valid JSON counts as reached even when the groups are absent or of the wrong type. An error
    // status or a body that can't be parsed counts as not reached.
    Case const cases[] = {
        { "no result groups", custom(200, R"({"results":[]})"), true },
        { "result groups that are not a list", custom(200, R"({"searchResults":{"contentGroupType":"Game"}})"), true },
        { "an error status", test::Fault::Unavailable, false },
        { "a body that is not JSON", test::Fault::Malformed, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        fake().script("/search-api/omni-search", { c.answer });
        auto const reply = library::search(web(), "tower", clock);
        if (c.reached) {
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->dump(), "[]");
        } else {
            ASSERT_FALSE(reply);
            EXPECT_EQ(reply.error(), library::SEARCH_UNREACHABLE);
        }
    }
    // With no cards there is nothing to fetch icons for, so none of the four rounds may have
    // asked.
    EXPECT_EQ(fake().count("/v1/games/icons"), 0u);

    // Cards whose icons fail are shown without them.
    fake().script("/v1/games/icons", { test::Fault::NotFound });
    auto const cards = library::search(web(), "kart", clock);
    ASSERT_TRUE(cards);
    ASSERT_EQ(cards->size(), 1u);
    EXPECT_EQ((*cards)[0]["icon"], "");
}

} // namespace
