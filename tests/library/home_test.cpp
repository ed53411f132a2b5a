/*
 * Exercises `library::home()` from end to end: each test stores a play history, and where needed
 * favourites or cached game entries, then calls `home()` and checks the JSON reply. Many tests
 * also check which web requests the fake server received and what was left in `games.json`. That
 * file carries state from one call to the next within a test, so a later call may answer from what
 * an earlier one saved. A request count taken after an earlier call has to be compared with the
 * count before it, because the fake keeps adding to the same list.
 */
#include "library/home.h"

#include "core/records.h"
#include "library/games_cache.h"
#include "web_data_fixture.h"

#include <limits>
#include <numeric>

namespace {

using library::HistoryEntry;
using test::custom;

// Has to agree with the fixture's clock: entries saved by `home()` are expected to carry exactly
// this value as `fetched`, and the ages given to `cached()` are measured from it.
constexpr std::int64_t NOW = 1'700'000'000;
// The fake server has details for these universes, and the tests compare against its names, for
// example "Harbour Tycoon" for HARBOUR and "Kart Rush" for KART.
constexpr std::uint64_t HARBOUR = 4823110, SKYLINE = 5100231, KART = 5100233, PETS = 5100235;
constexpr std::int64_t I64_MAX = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t I64_MIN = std::numeric_limits<std::int64_t>::min();

// Takes the universe before the place, while `HistoryEntry` is filled with the place first. The
// job ID is built from start and universe alone, so two sessions that share both also share an ID,
// as the two SKYLINE sessions in SessionsAndFiguresFromTheHistory do.
HistoryEntry played(std::uint64_t universe, std::uint64_t place, std::int64_t start, std::int64_t end)
{
    // 55 and the address are filler that no test here reads back; only the IDs and the times
    // matter.
    return HistoryEntry { "job-" + std::to_string(start) + "-" + std::to_string(universe), place, universe, "10.0.0.1", 55, start, end };
}

// The assertion returns from this helper only. If saving fails, the test is marked as failed but
// its body still runs on.
void set_favourites(std::vector<std::uint64_t> favourites)
{
    auto settings = core::default_settings();
    settings.favourites = std::move(favourites);
    ASSERT_TRUE(core::save_settings(settings));
}

// A cache entry complete with pictures, fetched `age` seconds before NOW.
library::Game cached(std::uint64_t universe, std::int64_t age, std::string name = "Cached")
{
    return library::Game { universe, universe + 1, std::move(name), "Maker", "About", "icon-" + std::to_string(universe),
        "banner-" + std::to_string(universe), NOW - age };
}

struct Home : WebData {
    // Reads the clock, the history and the cache afresh on each call, so a test can change any of
    // them between two calls.
    nlohmann::ordered_json home() { return library::home(web(), environment, clock); }
};

TEST_F(Home, NothingPlayedAndNoFavouritesAsksForNothing)
{
    // A session whose universe is 0 is left out of the games, the session list and both totals, so
    // this history counts as empty.
    write_history({ played(0, 920, NOW - 100, NOW - 50) });
    EXPECT_EQ(home().dump(), R"({"games":[],"sessions":[],"totalPlaytime":0,"totalSessions":0,"fetchFailed":false})");
    EXPECT_TRUE(fake().requests().empty());
    // With nothing to fetch, the cache file is not even created.
    EXPECT_FALSE(read_data("games.json"));
}

TEST_F(Home, PlayedGamesAndFavouritesWithTheirDetails)
{
    write_history({
        played(SKYLINE, 1, NOW - 9000, NOW - 8000),
        played(HARBOUR, 2, NOW - 5000, NOW - 4000),
        played(HARBOUR, 3, NOW - 3000, NOW - 3100), // ended before it started: no time
        played(0, 4, NOW - 2500, NOW - 2400),
        played(SKYLINE, 5, NOW - 2000, NOW - 1400),
    });
    // HARBOUR is both played and a favourite. It must appear once, among the played games, with
    // `favourite` set, while PETS comes last with zero figures.
    set_favourites({ PETS, HARBOUR });

    auto const reply = home();
    auto const origin = fake().origin();
    // SKYLINE's playtime is 1000 + 600 = 1600. HARBOUR's is 1000 + 0, because the session that
    // ends before it starts adds no time but still counts as a session and still sets
    // `lastPlayed`. Comparing dumps of ordered JSON also pins the order of the members.
    EXPECT_EQ(reply["games"].dump(),
        nlohmann::ordered_json::array({
            {
                { "universeId", SKYLINE },
                { "placeId", 14001257 },
                { "name", "Skyline Obby" },
                { "creator", "Vertical Works" },
                { "description", "Three hundred stages above the clouds." },
                { "icon", origin + "/images/icon/5100231.png" },
                { "banner", origin + "/images/banner/5100231.png" },
                { "lastPlayed", NOW - 2000 },
                { "playtime", 1600 },
                { "sessions", 2 },
                { "favourite", false },
            },
            {
                { "universeId", HARBOUR },
                { "placeId", 9920431 },
                { "name", "Harbour Tycoon" },
                { "creator", "Dockside Studio" },
                { "description", "Build the busiest harbour on the coast." },
                { "icon", origin + "/images/icon/4823110.png" },
                { "banner", origin + "/images/banner/4823110.png" },
                { "lastPlayed", NOW - 3000 },
                { "playtime", 1000 },
                { "sessions", 2 },
                { "favourite", true },
            },
            {
                { "universeId", PETS },
                { "placeId", 14001261 },
                { "name", "Pet Meadow" },
                { "creator", "Sunny Fields" },
                { "description", "Raise and trade pets in the meadow." },
                { "icon", origin + "/images/icon/5100235.png" },
                { "banner", origin + "/images/banner/5100235.png" },
                { "lastPlayed", 0 },
                { "playtime", 0 },
                { "sessions", 0 },
                { "favourite", true },
            },
        })
            .dump());
    EXPECT_EQ(reply["sessions"].dump(),
        nlohmann::ordered_json::array({
            { { "universeId", SKYLINE }, { "placeId", 5 }, { "name", "Skyline Obby" },
                { "icon", origin + "/images/icon/5100231.png" }, { "start", NOW - 2000 }, { "duration", 600 } },
            { { "universeId", HARBOUR }, { "placeId", 3 }, { "name", "Harbour Tycoon" },
                { "icon", origin + "/images/icon/4823110.png" }, { "start", NOW - 3000 }, { "duration", 0 } },
            { { "universeId", HARBOUR }, { "placeId", 2 }, { "name", "Harbour Tycoon" },
                { "icon", origin + "/images/icon/4823110.png" }, { "start", NOW - 5000 }, { "duration", 1000 } },
            { { "universeId", SKYLINE }, { "placeId", 1 }, { "name", "Skyline Obby" },
                { "icon", origin + "/images/icon/5100231.png" }, { "start", NOW - 9000 }, { "duration", 1000 } },
        })
            .dump());
    // 1600 for SKYLINE plus 1000 for HARBOUR. The 100 seconds played under universe 0 are not
    // included, nor is that session in the count of 4.
    EXPECT_EQ(reply["totalPlaytime"], 2600);
    EXPECT_EQ(reply["totalSessions"], 4);

    // One batch: details, icons, banners, for the played games in history order, then the favourites.
    auto const seen = fake().requests();
    // An assertion rather than an expectation, since the lines below index into the list and would
    // read past its end if requests were missing.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].target, "/v1/games?universeIds=5100231,4823110,5100235");
    EXPECT_EQ(seen[1].target, "/v1/games/icons?universeIds=5100231,4823110,5100235&size=256x256&format=Png&isCircular=false");
    EXPECT_EQ(seen[2].target, "/v1/games/multiget/thumbnails?universeIds=5100231,4823110,5100235"
                              "&countPerUniverse=1&defaults=true&size=768x432&format=Png&isCircular=false");
    auto const cache = library::read_games_cache();
    ASSERT_EQ(cache.size(), 3u);
    EXPECT_EQ(cache.at(PETS), (library::Game { PETS, 14001261, "Pet Meadow", "Sunny Fields", "Raise and trade pets in the meadow.",
                                  origin + "/images/icon/5100235.png", origin + "/images/banner/5100235.png", NOW }));

    // Everything is fresh now: the next call asks for nothing and answers the same.
    clock.unix_seconds += 60;
    EXPECT_EQ(home(), reply);
    EXPECT_EQ(fake().requests().size(), 3u);
}

TEST_F(Home, CachedEntriesAreAskedForAgainAfterADayOrWithoutPictures)
{
    struct Case {
        char const* what;
        library::Game entry;
        bool asks;
    };
    // Takes a pointer to member, so one lambda can blank either the icon or the banner of a copy.
    auto const without = [](library::Game game, std::string library::Game::*picture) {
        game.*picture = "";
        return game;
    };
    // The limit of one day is inclusive: an age of 86400 seconds is still fresh and 86401 is
    // stale. A fetch time in the future counts as fresh. With `fetched` at I64_MIN, the plain
    // subtraction `NOW - fetched` would overflow, and the entry must still come out as stale. A
    // missing picture forces a refresh even at age 0.
    Case const cases[] = {
        { "a day old", cached(KART, 86400), false },
        { "a day and a second old", cached(KART, 86401), true },
        { "from the future", cached(KART, -86400 * 365), false },
        { "fetched at the start of signed time", [] { auto g = cached(KART, 0); g.fetched = I64_MIN; return g; }(), true },
        { "without an icon", without(cached(KART, 0), &library::Game::icon), true },
        { "without a banner", without(cached(KART, 0), &library::Game::banner), true },
    };
    write_history({ played(KART, 7, NOW - 100, NOW - 50) });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces whatever the previous case's refresh saved, so the cases do not depend on their
        // order.
        library::write_games_cache({ { KART, c.entry } });
        auto const before = fake().requests().size();
        auto const reply = home();
        // A refresh of one game costs three requests: details, icons and banners.
        EXPECT_EQ(fake().requests().size() - before, c.asks ? 3u : 0u);
        EXPECT_EQ(reply["games"][0]["name"], c.asks ? "Kart Rush" : "Cached");
        EXPECT_EQ(reply["games"][0]["placeId"], c.asks ? 14001259u : KART + 1);
    }
}

TEST_F(Home, RefreshesInBatchesOfFifty)
{
    std::vector<HistoryEntry> history;
    // Starts rise with the ID, so ID 1 is the oldest session and the first in the history. The
    // batches below begin at ID 1, which shows that they follow history order rather than the
    // latest session.
    for (std::uint64_t id = 1; id <= 120; ++id)
        history.push_back(played(id, id, NOW - 1000 + static_cast<std::int64_t>(id), NOW));
    write_history(history);
    auto const reply = home();
    EXPECT_EQ(reply["games"].size(), 120u);

    auto const seen = fake().requests();
    ASSERT_EQ(seen.size(), 9u);
    char const* const paths[] = { "/v1/games", "/v1/games/icons", "/v1/games/multiget/thumbnails" };
    // Requests come in groups of three, one group per batch: `i / 3` is the batch and `i % 3` the
    // kind of request. For i = 7 that is the icons request of the third batch, which holds the 20
    // IDs from 101 to 120.
    for (std::size_t i = 0; i < 9; ++i) {
        SCOPED_TRACE(i);
        std::vector<std::uint64_t> batch(i < 6 ? 50 : 20);
        std::iota(batch.begin(), batch.end(), 1 + 50 * (i / 3));
        EXPECT_EQ(seen[i].path, paths[i % 3]);
        EXPECT_EQ(seen[i].params.find("universeIds")->second, library::join_ids(batch));
    }
}

TEST_F(Home, DetailsAsThePlatformGivesThem)
{
    // 500 characters of two bytes each make 1000 bytes. The limit is 800 bytes, not characters, so
    // 400 whole characters remain and the cut does not split one.
    std::string description;
    for (int i = 0; i < 500; ++i)
        description += "\xC3\xA9";
    // KART's creator name is a number, which must turn into an empty string without losing the
    // rest of the entry. SKYLINE's ID is a string, so its entry is passed over as if the details
    // had left it out.
    nlohmann::json const details { { "data",
        {
            { { "id", KART }, { "name", "Kart" }, { "description", description }, { "creator", { { "name", 7 } } } },
            { { "id", "5100231" }, { "name", "Skipped" } },
        } } };
    fake().script("/v1/games", { custom(200, details.dump()) });
    write_history({ played(KART, 777, NOW - 100, NOW - 50), played(SKYLINE, 888, NOW - 90, NOW - 80) });
    auto const reply = home();
    auto const& kart = reply["games"][1];
    ASSERT_EQ(kart["universeId"], KART);
    // No start place named: the newest session's place is launched.
    EXPECT_EQ(kart["placeId"], 777u);
    EXPECT_EQ(kart["creator"], "");
    EXPECT_EQ(kart["description"].get<std::string>(), description.substr(0, 800));
    EXPECT_EQ(kart["icon"], fake().origin() + "/images/icon/5100233.png");
    // A universe the details left out is not cached, and its pictures are dropped for this call.
    auto const& skyline = reply["games"][0];
    EXPECT_EQ(skyline["name"], "");
    EXPECT_EQ(skyline["icon"], "");
    EXPECT_EQ(skyline["placeId"], 888u);
    auto const cache = library::read_games_cache();
    ASSERT_EQ(cache.size(), 1u);
    // The cache stores 0 for the unnamed start place. The 777 in the reply is taken from the
    // history for that call and is not written back.
    EXPECT_EQ(cache.at(KART).rootPlaceId, 0u);
    EXPECT_EQ(cache.at(KART).description.size(), 800u);
}

TEST_F(Home, FailedDetailsKeepTheFileButShowNewPictures)
{
    // Stale on two counts: 90000 seconds is over the day's limit, and the icon is blank. Either
    // one is enough to make `home()` ask again.
    auto old = cached(HARBOUR, 90000);
    old.icon = "";
    library::write_games_cache({ { HARBOUR, old } });
    auto const file = read_data("games.json");
    write_history({ played(HARBOUR, 1, NOW - 100, NOW - 50), played(KART, 2, NOW - 40, NOW - 30) });
    // Only the details fail; the icon and banner requests still succeed, which lets the new
    // pictures reach the reply.
    fake().always("/v1/games", test::Fault::Unavailable);

    auto const reply = home();
    auto const& harbour = reply["games"][1];
    EXPECT_EQ(harbour["name"], "Cached");
    EXPECT_EQ(harbour["icon"], fake().origin() + "/images/icon/4823110.png");
    EXPECT_EQ(harbour["banner"], fake().origin() + "/images/banner/4823110.png");
    // A game never cached gets nothing from its pictures alone.
    EXPECT_EQ(reply["games"][0]["icon"], "");
    // The file must stay byte for byte as it was. Saving the new pictures here would alter an
    // entry whose details could not be refreshed.
    EXPECT_EQ(read_data("games.json"), file);

    // A failed icon or banner request leaves those pictures as cached; details are still saved.
    fake().always("/v1/games", test::Answer {});
    fake().always("/v1/games/icons", test::Fault::NotFound);
    fake().always("/v1/games/multiget/thumbnails", test::Fault::Malformed);
    // The entry on disk is still the stale one, so this call asks again. The blank icon below also
    // shows that the picture from the first call was never stored.
    auto const second = home();
    EXPECT_EQ(second["games"][1]["name"], "Harbour Tycoon");
    EXPECT_EQ(second["games"][1]["icon"], "");
    EXPECT_EQ(second["games"][1]["banner"], "banner-4823110");
    // The fetch time moves forward although both picture requests failed.
    EXPECT_EQ(library::read_games_cache().at(HARBOUR).fetched, NOW);
}

TEST_F(Home, SaysWhileDetailsOrPicturesCannotBeFetched)
{
    write_history({ played(HARBOUR, 1, NOW - 100, NOW - 50) });
    auto const serve = [&](test::Answer details, test::Answer pictures) {
        fake().always("/v1/games", details);
        fake().always("/v1/games/icons", pictures);
        fake().always("/v1/games/multiget/thumbnails", pictures);
    };
    struct Case {
        char const* what;
        test::Answer details;
        test::Answer pictures;
        bool failed;
        std::string name;
    };
    // In this order: each case starts from the cache the one before it left.
    Case const cases[] = {
        { "nothing answers", test::Fault::Unavailable, test::Fault::Unavailable, true, "" },
        { "details only", test::Answer {}, test::Fault::Malformed, true, "Harbour Tycoon" },
        { "everything answers", test::Answer {}, test::Answer {}, false, "Harbour Tycoon" },
        { "nothing answers, but nothing is stale", test::Fault::Unavailable, test::Fault::Unavailable, false,
            "Harbour Tycoon" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        serve(c.details, c.pictures);
        auto const reply = home();
        EXPECT_EQ(reply["fetchFailed"], c.failed);
        EXPECT_EQ(reply["games"][0]["name"], c.name);
    }

    // No connection at all, for a game not cached yet.
    write_history({ played(KART, 2, NOW - 100, NOW - 50) });
    int closed_port = 0;
    {
        test::FakeWebApi gone;
        // Searches for the last colon because the origin has an earlier one after its scheme.
        closed_port = std::stoi(gone.origin().substr(gone.origin().rfind(':') + 1));
    }
    // By now `gone` has been destroyed at the end of its block, so its port number is known but
    // the server behind it no longer exists.
    auto const offline = library::home(library::web_api_at("http://127.0.0.1:" + std::to_string(closed_port)), environment, clock);
    EXPECT_EQ(offline["fetchFailed"], true);
    EXPECT_EQ(offline["games"][0]["name"], "");
}

TEST_F(Home, AMalformedCacheIsIgnoredAsAWhole)
{
    // Leaves out the root place, creator and description. The control at the end accepts this
    // entry, so these fields may be absent and cannot be what gets a case rejected.
    auto const good = [] {
        nlohmann::ordered_json entry { { "universeId", HARBOUR }, { "name", "Cached" }, { "icon", "i" }, { "banner", "b" },
            { "fetched", NOW } };
        return entry;
    };
    struct Case {
        char const* what;
        std::string text;
    };
    // Each text has one flaw, and the first pairs a valid entry with a bad one to show that the
    // valid one is dropped too. The repeated field and the invalid byte are written as raw text
    // because a JSON object holds a name once and `dump()` throws on invalid UTF-8. The literal
    // fetch time equals NOW, so that entry could not be refreshed merely for its age.
    Case const cases[] = {
        { "a member name that is not a number", nlohmann::ordered_json { { "4823110", good() }, { "abc", good() } }.dump() },
        { "a negative ID", nlohmann::ordered_json { { "4823110", [&] { auto e = good(); e["rootPlaceId"] = -1; return e; }() } }.dump() },
        { "a field twice", R"({"4823110":{"name":"Cached","name":"Cached","icon":"i","banner":"b","fetched":1700000000}})" },
        { "an entry as a list", R"({"4823110":[4823110,0,"Cached"]})" },
        { "text after the object", nlohmann::ordered_json { { "4823110", good() } }.dump() + " {}" },
        { "not UTF-8", "{\"4823110\":{\"name\":\"\xFF\"}}" },
    };
    write_history({ played(HARBOUR, 1, NOW - 100, NOW - 50) });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Needed in every round, since the refresh in the round before may have left a well-formed
        // cache behind.
        write_data("games.json", c.text);
        auto const before = fake().requests().size();
        EXPECT_EQ(home()["games"][0]["name"], "Harbour Tycoon");
        EXPECT_EQ(fake().requests().size() - before, 3u);
    }
    // The control: the same entry well formed is used as it stands.
    write_data("games.json", nlohmann::ordered_json { { "4823110", good() } }.dump());
    EXPECT_EQ(home()["games"][0]["name"], "Cached");
}

// Some 6,000 games outgrow what the cache's reader takes; the cache loses the entries fetched
// longest ago and the rest still shows on Home without a request.
TEST_F(Home, ACacheOfThousandsOfGamesDropsTheOldestAndStillReads)
{
    library::GamesCache games;
    // Entry i was fetched 86000 - 10 * i seconds before NOW: 86000 for the first and 26010 for the
    // last. All are under a day old, so age cannot cause the request that the end of the test
    // rules out, and higher IDs are the newer ones.
    for (std::uint64_t i = 0; i < 6000; ++i) {
        auto const universe = 1'000'000 + i;
        games[universe] = library::Game { universe, universe + 1, "Game number " + std::to_string(i), "Some Studio",
            std::string(400, 'd'), "https://tr.rbxcdn.com/180DAY-" + std::string(32, 'a') + "/256/256/Image/Webp/noFilter",
            "https://tr.rbxcdn.com/180DAY-" + std::string(32, 'b') + "/768/432/Image/Webp/noFilter",
            NOW - 86'000 + static_cast<std::int64_t>(i) * 10 };
    }
    library::write_games_cache(games);
    ASSERT_TRUE(read_data("games.json"));
    EXPECT_LE(read_data("games.json")->size(), core::MAX_STATE_FILE_BYTES);
    // The lower bound catches dropping too much: less than 2048 bytes of the allowed size may be
    // left unused.
    EXPECT_GT(read_data("games.json")->size(), core::MAX_STATE_FILE_BYTES - 2048);
    auto const kept = library::read_games_cache();
    ASSERT_GT(kept.size(), 4000u);
    ASSERT_LT(kept.size(), 6000u);
    // Exactly the newest ones.
    EXPECT_TRUE(kept.contains(1'000'000 + 5999));
    EXPECT_FALSE(kept.contains(1'000'000));
    // If the kept entries are the newest, they form one unbroken run ending at 1005999, so its
    // first ID follows from their number. With 4500 kept, for example, it would be 1001500.
    auto const oldest_kept = 1'000'000 + 6000 - kept.size();
    EXPECT_TRUE(kept.contains(oldest_kept));
    EXPECT_FALSE(kept.contains(oldest_kept - 1));
    // An entry that survives must come back with every field unchanged.
    EXPECT_EQ(kept.at(1'005'999), games.at(1'005'999));

    write_history({ played(1'005'999, 920, NOW - 100, NOW - 50) });
    auto const reply = home();
    EXPECT_EQ(reply["games"][0]["name"], "Game number 5999");
    EXPECT_TRUE(fake().requests().empty());
}

TEST_F(Home, SessionsAndFiguresFromTheHistory)
{
    // Ten sessions; the last three name no universe.
    std::vector<HistoryEntry> history;
    for (std::int64_t i = 0; i < 10; ++i)
        history.push_back(played(i < 7 ? KART : 0, static_cast<std::uint64_t>(100 + i), NOW - 1000 + i * 10, NOW - 995 + i * 10));
    // Two sessions with the same start: the later one in the list gives the place.
    history.push_back(played(SKYLINE, 1, NOW, NOW + 10));
    // Shares its start with the session above but lasts 5 seconds instead of 10, so the two add up
    // to the playtime of 15 expected below.
    history.push_back(played(SKYLINE, 2, NOW, NOW + 5));
    write_history(history);
    // SKYLINE's root place is 0, which makes the reply take the place from the history. Both
    // entries are fresh and have pictures, so no request is due.
    library::write_games_cache({ { KART, cached(KART, 0) }, { SKYLINE, library::Game { SKYLINE, 0, "Sky", "", "", "i", "b", NOW } } });

    auto const reply = home();
    EXPECT_TRUE(fake().requests().empty());
    // The list stops at six sessions: both of SKYLINE's, then KART's from place 106 back to 103.
    // The totals still cover all nine sessions that name a universe.
    EXPECT_EQ(universes_of(reply["sessions"]), (std::vector<std::uint64_t> { SKYLINE, SKYLINE, KART, KART, KART, KART }));
    EXPECT_EQ(reply["sessions"][2]["placeId"], 106u);
    EXPECT_EQ(reply["sessions"][5]["placeId"], 103u);
    EXPECT_EQ(reply["games"][0]["placeId"], 2u);
    EXPECT_EQ(reply["games"][0]["playtime"], 15);
    EXPECT_EQ(reply["games"][1]["sessions"], 7u);
    // Seven sessions of 5 seconds each.
    EXPECT_EQ(reply["games"][1]["playtime"], 35);
    EXPECT_EQ(reply["totalSessions"], 9u);
}

TEST_F(Home, HostileTimesSaturateInsteadOfWrapping)
{
    // The true length of KART's sessions does not fit in 64 signed bits, and two of them are
    // summed as well. SKYLINE ends before it starts. PETS exceeds the range by just 10, because
    // its start lies below zero.
    write_history({
        played(KART, 1, I64_MIN, I64_MAX),
        played(KART, 2, I64_MIN, I64_MAX),
        played(SKYLINE, 3, I64_MAX, I64_MIN),
        played(PETS, 4, -10, I64_MAX),
    });
    library::write_games_cache({ { KART, cached(KART, 0) }, { SKYLINE, cached(SKYLINE, 0) }, { PETS, cached(PETS, 0) } });
    auto const reply = home();
    for (auto const& game : reply["games"]) {
        SCOPED_TRACE(game.dump());
        auto const universe = game["universeId"].get<std::uint64_t>();
        // KART stays at the maximum even after its second session is added, and SKYLINE's reversed
        // session gives 0 instead of wrapping to a positive length.
        EXPECT_EQ(game["playtime"].get<std::int64_t>(), universe == SKYLINE ? 0 : I64_MAX);
    }
    EXPECT_EQ(reply["totalPlaytime"].get<std::int64_t>(), I64_MAX);
    // The session list runs backwards from the end of the history and is not sorted by start:
    // PETS, written last, comes before SKYLINE although SKYLINE has the larger start.
    EXPECT_EQ(reply["sessions"][0]["duration"].get<std::int64_t>(), I64_MAX);
    EXPECT_EQ(reply["sessions"][1]["duration"].get<std::int64_t>(), 0);
}

} // namespace
