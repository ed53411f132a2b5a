/*
 * Checks how the profile of the player last seen in the history is put together, cached and served
 * again. Each test writes a history and often a profile.json, asks for the profile, and then looks
 * at the reply, the requests the fake web service received and the file left behind. Ages are
 * measured from PROFILE_NOW, which has to match the fixture's clock.
 */
#include "library/profile.h"

#include "web_data_fixture.h"

namespace {

using library::HistoryEntry;
using test::custom;

// The reply's "fetched" value is expected to be this number, so moving the fake clock's start
// means changing it here too.
constexpr std::int64_t PROFILE_NOW = 1'700'000'000;
constexpr std::uint64_t PLAYER = 1284561;
// Holds the same number as PLAYER, written out; the two have to change together.
std::string const DETAILS = "/v1/users/1284561";

// Only the user and the start matter to these tests. The job is made from the start, so sessions
// with different starts have different jobs.
HistoryEntry seen_user(std::uint64_t user, std::int64_t start)
{
    return HistoryEntry { "job-" + std::to_string(start), 920, 4823110, "10.0.0.1", user, start, start + 60 };
}

// The name, the display name and the counts 1, 2, 3 differ from what the fake answers, so a reply
// shows which source it came from. A negative age puts the fetch in the future.
library::Profile cached_profile(std::uint64_t user, std::int64_t age, std::string name = "cached_name")
{
    return library::Profile { user, std::move(name), "Cached", true, "avatar", 1, 2, 3, PROFILE_NOW - age };
}

// Inside the tests the plain name Profile means this fixture, which is why the record is spelled
// library::Profile throughout.
struct Profile : WebData {
    nlohmann::ordered_json profile() { return library::profile(web(), environment, clock); }
    void write_profile(library::Profile const& record) { write_json("profile.json", library::profile_json(record)); }
};

TEST_F(Profile, NoUserInTheHistoryIsNull)
{
    write_history({ seen_user(0, PROFILE_NOW - 100) });
    EXPECT_TRUE(profile().is_null());
    // User 0 marks a session whose user isn't known, so there is nobody to ask about and no file
    // is written.
    EXPECT_TRUE(fake().requests().empty());
    EXPECT_FALSE(read_data("profile.json"));
}

TEST_F(Profile, TheNewestUserWithDetailsCountsAndAvatarIsSaved)
{
    // The two newest sessions have no user and are passed over. That leaves PLAYER, 200 seconds
    // back, ahead of user 77, 300 seconds back.
    write_history({ seen_user(77, PROFILE_NOW - 300), seen_user(PLAYER, PROFILE_NOW - 200), seen_user(0, PROFILE_NOW - 100), seen_user(0, PROFILE_NOW - 50) });
    auto const reply = profile();
    EXPECT_EQ(reply.dump(), R"({"userId":1284561,"name":"harbour_builder","displayName":"Harbour Builder","verified":false,"avatar":")"
            + fake().origin() + R"(/images/headshot/1284561.png","friends":42,"followers":1380,"following":17,"fetched":1700000000})");
    std::vector<std::string> targets;
    for (auto const& seen : fake().requests())
        targets.push_back(seen.target);
    // The order is part of the check: details first, then the picture, then the three counts. No
    // request for user 77 may appear.
    EXPECT_EQ(targets, (std::vector<std::string> {
                           DETAILS,
                           "/v1/users/avatar-headshot?userIds=1284561&size=150x150&format=Png&isCircular=false",
                           "/v1/users/1284561/friends/count",
                           "/v1/users/1284561/followers/count",
                           "/v1/users/1284561/followings/count",
                       }));
    EXPECT_EQ(library::profile_json(library::read_profile_cache()), reply);
    EXPECT_EQ(read_data("profile.json"), reply.dump(2));
}

TEST_F(Profile, TheCacheServesItsUserForJustUnderTenMinutes)
{
    struct Case {
        char const* what;
        library::Profile cache;
        bool asks;
    };
    // Age is the clock's time minus the fetch time: 599 is fresh, 600 is not, and -5000 counts as
    // fresh. For INT64_MIN the plain difference doesn't fit in 64 signed bits, and the record has
    // to count as old. A fresh record still needs the right user and a name.
    Case const cases[] = {
        { "599 seconds old", cached_profile(PLAYER, 599), false },
        { "600 seconds old", cached_profile(PLAYER, 600), true },
        { "from the future", cached_profile(PLAYER, -5000), false },
        { "fetched at the start of signed time", [] { auto p = cached_profile(PLAYER, 0); p.fetched = INT64_MIN; return p; }(), true },
        { "of another user", cached_profile(99, 0), true },
        { "without a name", cached_profile(PLAYER, 0, ""), true },
    };
    write_history({ seen_user(PLAYER, PROFILE_NOW - 100) });
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Written anew in each round, because a round that asks the service replaces the file.
        write_profile(c.cache);
        // The fake keeps counting over the whole test, so each round compares with the count
        // before it.
        auto const before = fake().count(DETAILS);
        auto const reply = profile();
        EXPECT_EQ(fake().count(DETAILS) - before, c.asks ? 1u : 0u);
        EXPECT_EQ(reply["name"], c.asks ? "harbour_builder" : "cached_name");
    }
}

TEST_F(Profile, FailedDetailsFallBackToAUsableCacheOfAnyAge)
{
    struct Case {
        char const* what;
        std::optional<library::Profile> cache;
        bool cached_reply;
    };
    Case const cases[] = {
        { "a week old", cached_profile(PLAYER, 7 * 86400), true },
        { "of another user", cached_profile(99, 7 * 86400), false },
        { "without a name", cached_profile(PLAYER, 7 * 86400, ""), false },
        { "no cache", std::nullopt, false },
    };
    write_history({ seen_user(PLAYER, PROFILE_NOW - 100) });
    fake().always(DETAILS, test::Fault::Unavailable);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the file of the round before, so that the case without a cache really starts
        // without one.
        std::filesystem::remove(data("profile.json"));
        if (c.cache)
            write_profile(*c.cache);
        auto const file = read_data("profile.json");
        auto const before = fake().requests().size();
        auto const reply = profile();
        // The cache is read only when a cached reply is expected, so the empty optional of the
        // last case is never dereferenced.
        EXPECT_EQ(reply, c.cached_reply ? library::profile_json(*c.cache) : nlohmann::ordered_json(nullptr));
        // Only the details were asked for, and the file stayed as it was.
        EXPECT_EQ(fake().requests().size() - before, 1u);
        EXPECT_EQ(read_data("profile.json"), file);
    }
}

TEST_F(Profile, PartsThatFailAreSavedEmpty)
{
    write_history({ seen_user(PLAYER, PROFILE_NOW - 100) });
    // An hour old, so it is too stale to be served. Its display name and its counts must not fill
    // the gaps in the new record.
    write_profile(cached_profile(PLAYER, 3600));
    // A display name that isn't text becomes empty, and a badge given as the text "true" counts as
    // false. The name is good, so the record is still made.
    fake().always(DETAILS, custom(200, R"({"name":"renamed","displayName":3,"hasVerifiedBadge":"true"})"));
    fake().always("/v1/users/avatar-headshot", custom(200, R"({"data":[]})"));
    fake().always("/v1/users/1284561/friends/count", test::Fault::Unavailable);
    fake().always("/v1/users/1284561/followers/count", custom(200, R"({"count":-4})"));
    fake().always("/v1/users/1284561/followings/count", custom(200, R"({"count":4.0})"));

    auto const reply = profile();
    library::Profile const expected { PLAYER, "renamed", "", false, "", 0, 0, 0, PROFILE_NOW };
    EXPECT_EQ(reply, library::profile_json(expected));
    EXPECT_EQ(library::read_profile_cache(), expected);
}

TEST_F(Profile, AMalformedCacheIsTheEmptyRecord)
{
    auto const good = library::profile_json(cached_profile(PLAYER, 0));
    // The texts cover a repeated key, a negative ID, a flag of the wrong type, a list in place of
    // an object, and a good record with more JSON after it. Each gives the wholly empty record,
    // with none of the readable fields kept.
    std::string const cases[] = {
        R"({"userId":1284561,"userId":1284561,"name":"x"})",
        R"({"userId":-1,"name":"x"})",
        R"({"userId":1284561,"name":"x","verified":"yes"})",
        R"([1284561,"x"])",
        good.dump() + " []",
    };
    for (auto const& text : cases) {
        SCOPED_TRACE(text);
        write_data("profile.json", text);
        EXPECT_EQ(library::read_profile_cache(), library::Profile {});
    }
    // The same good record without the trailing list is read back in full, so it was the extra
    // text that spoiled the last case.
    write_data("profile.json", good.dump(2));
    EXPECT_EQ(library::read_profile_cache(), cached_profile(PLAYER, 0));
}

} // namespace
