/*
 * Checks how a launch target typed or pasted by a user becomes the URI handed to the game client.
 * The central table feeds targets through outcome(), which folds the nested result of
 * launch_uri_for into one string, so that a refusal, a start without URI and a URI can share one
 * column. Further tests pin the wording of the refusal and not-installed messages, then the query
 * and digit helpers on their own. The tests share no state and can run in any order.
 */
#include "client/launch_target.h"

#include <gtest/gtest.h>

namespace {

using client::launch_uri_for;

// Both markers start with '<', which none of the expected URIs does, so a marker in a failure
// message can't be mistaken for a real result.
constexpr char const* REFUSED = "<refused>";
constexpr char const* NO_URI = "<none>";

// Unpacks two layers: the outer one says whether the target was accepted, the inner optional
// whether there is a URI to pass. An accepted blank target therefore gives NO_URI and not REFUSED.
std::string outcome(std::optional<std::string_view> target)
{
    auto uri = launch_uri_for(target);
    if (!uri) {
        // Each refused row also proves the error text here. EXPECT is needed because the ASSERT
        // macros return without a value and don't compile in a function that returns a string.
        EXPECT_EQ(uri.error(), client::refusal_message());
        return REFUSED;
    }
    return *uri ? **uri : NO_URI;
}

TEST(LaunchTarget, TurnsTargetsIntoLaunchUris)
{
    // The views point at string literals, which live for the whole run. A row built from a
    // temporary std::string would dangle.
    struct Case {
        std::string_view target;
        std::string_view uri;
    };
    // A bare place ID is handled as text and keeps its leading zeros; 20 digits pass, even
    // 99999999999999999999, which exceeds 64 bits, while 21 are refused. That limit doesn't hold
    // for IDs in links, where 24 digits pass. Outer blanks, Unicode ones included, are trimmed,
    // but a blank left inside refuses the target. In links the host ignores case and the path
    // doesn't. An optional part with a bad value is dropped, so privateServerLinkCode=a.b
    // vanishes, whereas a bad share code refuses the whole link.
    Case const cases[] = {
        // Nothing to start but the client.
        { "", NO_URI },
        { "   \t\n", NO_URI },
        { "\u3000\u00a0", NO_URI },
        // Place IDs.
        { "1818", "roblox://experiences/start?placeId=1818" },
        { "  1818 \n", "roblox://experiences/start?placeId=1818" },
        { "\u20031818\u2003", "roblox://experiences/start?placeId=1818" },
        { "18 18", REFUSED },
        { "18\u00a018", REFUSED },
        { "00000000000000000001", "roblox://experiences/start?placeId=00000000000000000001" },
        { "99999999999999999999", "roblox://experiences/start?placeId=99999999999999999999" },
        { "999999999999999999999", REFUSED },
        { "-1", REFUSED },
        { "+1", REFUSED },
        { "\uff11", REFUSED },
        // The game's own URIs pass unchanged; only the exact prefixes count.
        { "roblox://experiences/start?placeId=1", "roblox://experiences/start?placeId=1" },
        { "roblox://anything-at-all%20", "roblox://anything-at-all%20" },
        { "roblox-player:1+launchmode:play", "roblox-player:1+launchmode:play" },
        { " roblox-player:x ", "roblox-player:x" },
        { "roblox://a b", REFUSED },
        { "roblox://a\"b", REFUSED },
        { "ROBLOX://experiences/start?placeId=1", REFUSED },
        { "Roblox-Player:1", REFUSED },
        { "ROBLOX://www.roblox.com/games/5", "roblox://experiences/start?placeId=5" },
        // Game links of the web site.
        { "https://www.roblox.com/games/1818/Classic-Crossroads", "roblox://experiences/start?placeId=1818" },
        { "www.roblox.com/games/1818", "roblox://experiences/start?placeId=1818" },
        { "roblox.com/games/1818", "roblox://experiences/start?placeId=1818" },
        { "https://WWW.ROBLOX.COM/games/1818", "roblox://experiences/start?placeId=1818" },
        { "https://web.roblox.com/games/1818abc", "roblox://experiences/start?placeId=1818" },
        { "https://www.roblox.com/games/123456789012345678901234",
            "roblox://experiences/start?placeId=123456789012345678901234" },
        { "https://www.roblox.com/GAMES/1818", REFUSED },
        { "https://www.roblox.com/Games/1818", REFUSED },
        { "https://www.roblox.com/games/", REFUSED },
        { "https://www.roblox.com/catalog/1818", REFUSED },
        { "https://www.roblox.com", REFUSED },
        { "https://roblox.co/games/1818", REFUSED },
        { "https://example.com/games/1818", REFUSED },
        { "https://example.com/?r=roblox.com/games/1", "roblox://experiences/start?placeId=1" },
        { "https://www.roblox.com/games/1818 x", REFUSED },
        { "https://www.roblox.com/games/1818?a=\"", REFUSED },
        // Private servers and server instances keep their order in the URI.
        { "https://www.roblox.com/games/1818/x?privateServerLinkCode=abc-_9",
            "roblox://experiences/start?placeId=1818&linkCode=abc-_9" },
        { "https://www.roblox.com/games/1818?gameInstanceId=g-1&privateServerLinkCode=p1",
            "roblox://experiences/start?placeId=1818&linkCode=p1&gameInstanceId=g-1" },
        { "https://www.roblox.com/games/1818?privateServerLinkCode=a.b&gameInstanceId=g",
            "roblox://experiences/start?placeId=1818&gameInstanceId=g" },
        // "/games/" without digits needs a placeId query of digits, and carries nothing else.
        { "https://www.roblox.com/games/start?placeId=1818", "roblox://experiences/start?placeId=1818" },
        { "https://www.roblox.com/games/start?PLACEID=1818&privateServerLinkCode=p&gameInstanceId=g",
            "roblox://experiences/start?placeId=1818" },
        { "https://www.roblox.com/games/start?placeId=18a", REFUSED },
        { "https://www.roblox.com/games/start", REFUSED },
        { "https://www.roblox.com/games/start?placeId=", REFUSED },
        { "https://www.roblox.com/games/start?placeId=1%32", REFUSED },
        // Share links.
        { "https://www.roblox.com/share?code=abc123&type=ExperienceDetails",
            "roblox://navigation/share_links?code=abc123&type=ExperienceDetails" },
        { "https://www.roblox.com/share?code=abc123", "roblox://navigation/share_links?code=abc123&type=Server" },
        { "https://www.roblox.com/share?type=Server", REFUSED },
        { "https://www.roblox.com/share?code=a%20b", REFUSED },
        { "https://www.roblox.com/share?code=a.b", REFUSED },
        { "https://www.roblox.com/share?code=x&type=a.b", "roblox://navigation/share_links?code=x&type=Server" },
        { "https://www.roblox.com/games/1?x=/share&code=c", "roblox://navigation/share_links?code=c&type=Server" },
        { "https://www.roblox.com/SHARE?code=c", REFUSED },
        { "https://www.roblox.com/share-links?code=c", "roblox://navigation/share_links?code=c&type=Server" },
    };
    for (auto const& c : cases) {
        // All rows fail at the same line below, so the trace is what tells which target was at
        // fault.
        SCOPED_TRACE(c.target);
        EXPECT_EQ(outcome(c.target), c.uri);
    }
}

TEST(LaunchTarget, NoTargetStartsWithoutUri)
{
    // An absent target is distinct from the empty string in the table above, yet has to end the
    // same way.
    EXPECT_EQ(outcome(std::nullopt), NO_URI);
}

TEST(LaunchTarget, MessagesNameTheWebDomain)
{
    // Only the domain is looked for here, so the rest of the refusal can be reworded without
    // breaking this test; the other message is compared in full.
    EXPECT_NE(client::refusal_message().find("roblox.com"), std::string::npos);
    EXPECT_EQ(client::not_installed_message(), "Roblox isn't installed. Install it from roblox.com first.");
}

TEST(LaunchTarget, NotInstalledNamesWhereItWasLookedFor)
{
    // These folders are plain values that the test never creates: the message is expected to
    // follow from the search description it is given.
    std::filesystem::path const local = "/home/ann/.wine/drive_c/users/ann/AppData/Local/Roblox/Versions";
    std::filesystem::path const programs = "/home/ann/.wine/drive_c/Program Files (x86)/Roblox/Versions";
    // The braces hold the searched folders and then the Wine prefix. With a prefix present the
    // text names that prefix alone and leaves both folders out.
    EXPECT_EQ(client::not_installed_message({ { local, programs }, "/home/ann/.wine" }),
        "Roblox isn't installed in the Wine prefix /home/ann/.wine. Download it from roblox.com and install it there "
        "with Wine, or start Vask with WINEPREFIX set to the prefix that has it.");
    // A folder the environment names is named itself, and WINEPREFIX, which would not move it, is not offered.
    EXPECT_EQ(client::not_installed_message({ { "/games/Roblox/Versions", programs }, std::nullopt }),
        "Roblox isn't installed in /games/Roblox/Versions or " + programs.string()
            + ". Download it from roblox.com and install it with Wine, or start Vask with LOCALAPPDATA set to the "
              "folder that holds Roblox/Versions.");
}

// Pins the parsing of a single query value. The key matches without regard to case, but as a
// whole, so "kk" isn't "k".
TEST(QueryValue, FollowsTheQueryRules)
{
    struct Case {
        std::string_view link;
        std::string_view key;
        std::optional<std::string_view> value;
    };
    // The two lengths sit on either side of the limit: 127 characters are returned, 128 give no
    // value. The strings are named variables declared before the table because its rows only hold
    // views of them.
    std::string const long_value(127, 'a');
    std::string const too_long(128, 'a');
    std::string const long_link = "x?k=" + long_value;
    std::string const too_long_link = "x?k=" + too_long;
    // The first pair with the wanted key decides, even when its value is unusable: "x?k=&k=v"
    // gives nothing rather than "v". Values keep to ASCII letters, digits, '-' and '_', and
    // percent escapes aren't decoded, so "%41" is rejected. A '#' after the '?' ends the query,
    // while one before it doesn't matter.
    Case const cases[] = {
        { "x?k=v", "k", "v" },
        { "x?K=v", "k", "v" },
        { "x?placeid=1", "placeId", "1" },
        { "x?kk=v", "k", std::nullopt },
        { "x?k", "k", std::nullopt },
        { "x?a&k=v", "k", "v" },
        { "x?k=v=w", "k", std::nullopt },
        { "x?k=&k=v", "k", std::nullopt },
        { "x?k=a.b&k=v", "k", std::nullopt },
        { "x?j=1&k=v&k=w", "k", "v" },
        { "x?k=v#frag", "k", "v" },
        { "x?a=1#&k=v", "k", std::nullopt },
        { "x#?k=v", "k", "v" },
        { "x/k=v", "k", std::nullopt },
        { "x?k=%41", "k", std::nullopt },
        { "x?k=A-z_0", "k", "A-z_0" },
        { long_link, "k", long_value },
        { too_long_link, "k", std::nullopt },
        { "x?k=\xc3\xa9", "k", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.link);
        // An empty optional differs from an empty string, so returning "" for "x?k=" would fail
        // here.
        EXPECT_EQ(client::query_value(c.link, c.key), c.value);
    }
}

// One helper cuts and the other judges the whole text: "123abc" yields "123" from leading_digits,
// but "12a" yields nothing from digits_only. The launch table shows the same split, where
// /games/1818abc is accepted and placeId=18a is refused.
TEST(Digits, LeadingDigitsAndDigitsOnly)
{
    EXPECT_EQ(client::leading_digits("123abc"), "123");
    EXPECT_EQ(client::leading_digits("abc"), "");
    EXPECT_EQ(client::leading_digits(""), "");
    EXPECT_EQ(client::digits_only("0123"), "0123");
    EXPECT_EQ(client::digits_only("12a"), std::nullopt);
}

} // namespace
