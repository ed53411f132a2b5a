/*
 * Checks how a game from the web API becomes a card: reading its JSON, working out the rating from
 * its votes, filling in the icon and writing the card out again, as well as the session ID sent
 * with explore requests. Only the icon test needs the fake server; the others compare plain return
 * values.
 */
#include "library/game_card.h"

#include "support/fake_web_api.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

namespace {

constexpr std::uint64_t MAX = std::numeric_limits<std::uint64_t>::max();

// Twelve digits is the least, not the most: 6553f100 is padded with four zeros, while the largest
// time keeps all its sixteen digits and makes the last group longer.
TEST(GameCard, SessionIdIsTheTimeInTwelveHexDigits)
{
    EXPECT_EQ(library::web_session_id(1700000000), "00000000-0000-4000-8000-00006553f100");
    EXPECT_EQ(library::web_session_id(0), "00000000-0000-4000-8000-000000000000");
    EXPECT_EQ(library::web_session_id(MAX), "00000000-0000-4000-8000-ffffffffffffffff");
}

TEST(GameCard, RatingRoundsDownAndNeverPassesOneHundred)
{
    struct Case {
        std::uint64_t up, down;
        std::uint32_t rating;
    };
    // 2 up and 1 down is 66.67 percent, cut to 66. No votes at all must give 0 and not divide by
    // zero. In the last case 1 + MAX is 2^64, which in 64 bits would wrap to that same zero total.
    constexpr Case cases[] = {
        { 3, 1, 75 },
        { 2, 1, 66 },
        { 0, 0, 0 },
        { 0, 7, 0 },
        { 5, 0, 100 },
        // In 64 bits these would wrap: up × 100 and up + down both overflow.
        { MAX, 0, 100 },
        { MAX, MAX, 50 },
        { MAX / 3, MAX / 3 * 2, 33 },
        { 1, MAX, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::to_string(c.up) + " up, " + std::to_string(c.down) + " down");
        EXPECT_EQ(library::rating_of(c.up, c.down), c.rating);
    }
}

TEST(GameCard, ReadsOnlyGamesWithBothIdsAsWholeNumbers)
{
    struct Case {
        char const* game;
        std::optional<library::Card> card;
    };
    // 7e1 and 7.0 are whole in value, but the parser reads a number with an exponent or a point as
    // floating, and such an ID rules the game out. Two up votes with no down votes given make 2 of
    // 2, so 100.
    Case const cases[] = {
        { R"({"universeId":7,"rootPlaceId":70,"name":"Kart","playerCount":12,"totalUpVotes":3,"totalDownVotes":1})",
            library::Card { 7, 70, "Kart", "", 12, 75 } },
        // Votes that are not whole numbers count as none; so do a missing name and player count.
        { R"({"universeId":7,"rootPlaceId":70,"totalUpVotes":-5,"totalDownVotes":2.5})", library::Card { 7, 70, "", "", 0, 0 } },
        { R"({"universeId":7,"rootPlaceId":70,"name":5,"playerCount":"12","totalUpVotes":2})", library::Card { 7, 70, "", "", 0, 100 } },
        { R"({"universeId":"7","rootPlaceId":70})", std::nullopt },
        { R"({"universeId":7})", std::nullopt },
        { R"({"universeId":7,"rootPlaceId":7e1})", std::nullopt },
        { R"({"universeId":7.0,"rootPlaceId":70})", std::nullopt },
        { R"([7,70])", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.game);
        EXPECT_EQ(library::parse_card(nlohmann::json::parse(c.game)), c.card);
    }
}

TEST(GameCard, IconsComeFromOneLookupAndUnknownOnesAreEmpty)
{
    test::FakeWebApi fake;
    // The "stale" icons show that the lookup overwrites what was there: an unknown game ends with
    // an empty icon, not its old one.
    std::vector<library::Card> cards {
        { 5100231, 1, "a", "stale", 0, 0 },
        { 999, 2, "unknown", "stale", 0, 0 },
        { 5100231, 3, "again", "", 0, 0 },
    };
    library::fill_card_icons(library::web_api_at(fake.origin()), cards);
    EXPECT_EQ(cards[0].icon, fake.origin() + "/images/icon/5100231.png");
    EXPECT_EQ(cards[1].icon, "");
    EXPECT_EQ(cards[2].icon, cards[0].icon);
    ASSERT_EQ(fake.requests().size(), 1u);
    // A repeated ID is sent again, in the order of the cards.
    EXPECT_EQ(fake.requests()[0].params.find("universeIds")->second, "5100231,999,5100231");

    std::vector<library::Card> none;
    library::fill_card_icons(library::web_api_at(fake.origin()), none);
    // Still one request: an empty list asks for nothing.
    EXPECT_EQ(fake.requests().size(), 1u);
}

TEST(GameCard, JsonKeepsTheFieldOrder)
{
    // The quote in the name must come out escaped.
    EXPECT_EQ(library::cards_json({ { 1, 2, "N\"", "i", 3, 4 } }).dump(),
        R"([{"universeId":1,"placeId":2,"name":"N\"","icon":"i","players":3,"rating":4}])");
    EXPECT_EQ(library::cards_json({}).dump(), "[]");
}

} // namespace
