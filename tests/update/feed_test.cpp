/*
 * Hands literal JSON bodies to read_feed together with one platform key and checks which of three
 * outcomes comes back: a release, no release, or an error text. The outer layer of the result
 * tells success from error, and the inner one tells whether the feed has an entry for the key, so
 * the tests unwrap it twice. No server or file takes part, and the cases do not depend on each
 * other.
 */
#include "update/feed.h"

#include <gtest/gtest.h>

namespace {

constexpr std::string_view KEY = "linux-x86_64";

TEST(Feed, ReadsTheReleaseOfThisPlatform)
{
    // The wanted entry stands second, after one for another platform, so it has to be found by its
    // key and not by its place. "size" and "extra" are fields the test never sees again: they must
    // not make the feed fail.
    auto release = update::read_feed(R"({"version":"0.3.0-rc.1","notes":"Faster.\nSafer.","pub_date":"2025-01-31T12:00:00Z",
        "platforms":{"windows-x86_64":{"url":"https://w","signature":"c2ln"},
                     "linux-x86_64":{"url":"https://example.com/p","signature":"c2ln","size":5}},"extra":1})",
        KEY);
    ASSERT_TRUE(release) << release.error();
    // The first check only says that the feed was readable. This one looks at the inner layer,
    // which is empty when the key has no entry.
    ASSERT_TRUE(*release);
    EXPECT_EQ((*release)->version, "0.3.0-rc.1");
    // The part after the hyphen, without the hyphen itself.
    EXPECT_EQ((*release)->parsed.pre_release, "rc.1");
    EXPECT_EQ((*release)->notes, "Faster.\nSafer.");
    EXPECT_EQ((*release)->url, "https://example.com/p");
    EXPECT_EQ((*release)->signature, "c2ln");
}

TEST(Feed, NotesAndDateMayBeNullOrMissing)
{
    // An explicit null and a missing field must give the same release, with notes as an empty
    // optional and not as an empty text.
    for (auto body : { R"({"version":"0.3.0","notes":null,"pub_date":null,"platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})",
             R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u","signature":"s"}}})" }) {
        SCOPED_TRACE(body);
        auto release = update::read_feed(body, KEY);
        ASSERT_TRUE(release && *release);
        EXPECT_EQ((*release)->notes, std::nullopt);
    }
}

TEST(Feed, ReleaseForOtherPlatformsOnlyIsNoRelease)
{
    // An entry for another platform, an empty list and no list at all are valid feeds: each must
    // come back as success with nothing inside, not as an error.
    for (auto body : { R"({"version":"0.3.0","platforms":{"windows-x86_64":{"url":"u","signature":"s"}}})",
             R"({"version":"0.3.0","platforms":{}})", R"({"version":"0.3.0"})" }) {
        SCOPED_TRACE(body);
        auto release = update::read_feed(body, KEY);
        ASSERT_TRUE(release) << release.error();
        EXPECT_FALSE(*release);
    }
}

TEST(Feed, RefusesWhatItCannotReadWithoutDoubt)
{
    struct Case {
        std::string_view body;
        std::string_view message;
    };
    // The messages are compared whole, so a change of wording in read_feed shows up here. A
    // repeated field or platform is refused even though a JSON parser could simply keep one of the
    // two values.
    constexpr Case cases[] = {
        { "", "The update feed is not valid: parse error at line 1, column 1: syntax error while parsing value - "
              "unexpected end of input; expected '[', '{', or a literal." },
        { "[]", "The update feed is not valid: invalid type: sequence, expected an object." },
        { R"({"notes":"x"})", "The update feed is not valid: missing field `version`." },
        { R"({"version":3})", "The update feed is not valid: invalid type: integer `3`, expected a string." },
        { R"({"version":"v0.3.0"})", "The update feed is not valid: the version \"v0.3.0\" is not a semantic version." },
        { R"({"version":"0.3.0","version":"0.4.0"})", "The update feed is not valid: duplicate field `version`." },
        { R"({"version":"0.3.0","notes":7})", "The update feed is not valid: invalid type: integer `7`, expected a string." },
        { R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"a","signature":"s"},"linux-x86_64":{"url":"b","signature":"s"}}})",
            "The update feed is not valid: duplicate platform `linux-x86_64`." },
        { R"({"version":"0.3.0","platforms":{"linux-x86_64":{"signature":"s"}}})",
            "The update feed is not valid: platform `linux-x86_64`: missing field `url`." },
        { R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":"u"}}})",
            "The update feed is not valid: platform `linux-x86_64`: missing field `signature`." },
        { R"({"version":"0.3.0","platforms":{"linux-x86_64":["u","s"]}})",
            "The update feed is not valid: platform `linux-x86_64`: invalid type: sequence, expected a platform entry." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.body);
        auto release = update::read_feed(c.body, KEY);
        ASSERT_FALSE(release);
        EXPECT_EQ(release.error(), c.message);
    }
}

} // namespace
