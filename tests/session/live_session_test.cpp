/*
 * Checks how the record of a running session becomes JSON text below APPDATA, is read back and is
 * removed. Several tests write a `Live`, compare the bytes on disk with a literal, then read the
 * file and compare the result with the value they started from, so each direction is pinned
 * separately. Others hand text straight to `parse_live_session`, which says why it refuses, while
 * `read_live_session` turns the same refusal into an empty `Live`. The session functions that
 * touch the file take no path, so the fixture points APPDATA into a temporary folder before each
 * test.
 */
#include "session/live_session.h"

#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using session::Live;

// Gives each test an APPDATA of its own. `temp` is declared first because `file` is built from it,
// and because members are destroyed in reverse order, so the folder outlives the environment
// guard.
class LiveSessionFile : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    // Has to name the path the session code derives from APPDATA: tests read it to see what was
    // written and overwrite it to plant text of their own.
    std::filesystem::path const file = temp / "AppData" / "Vask" / "session.json";

    void SetUp() override { env.set("APPDATA", (temp / "AppData").string()); }
};

// Leaves the second colour value empty and fills neither `displayPrev` nor `closedApps`. The text
// expected for it therefore has a null inside `colourPrev` and no key for the two lists.
Live full_record()
{
    Live live;
    live.powerPrev = platform::POWER_SAVER_SCHEME;
    live.resolution = true;
    live.colourPrev = perf::ColourState { -12, std::nullopt, std::nullopt };
    return live;
}

TEST_F(LiveSessionFile, WritesTheRecordIndentedAndReadsItBack)
{
    ASSERT_TRUE(session::write_live_session(full_record()));
    // The exact text is pinned, indentation and the missing final newline included. The power
    // scheme becomes four parts, three numbers and a nested list of eight bytes; a colour state
    // without server outputs becomes a pair, here -12 and null.
    EXPECT_EQ(test::read_file(file),
        "{\n  \"powerPrev\": [\n    2518468471,\n    9543,\n    20381,\n    [\n      129,\n      116,\n      125,\n"
        "      134,\n      24,\n      27,\n      138,\n      122\n    ]\n  ],\n  \"resolution\": true,\n"
        "  \"colourPrev\": [\n    -12,\n    null\n  ]\n}");
    EXPECT_TRUE(session::live_session_recorded());
    EXPECT_EQ(session::read_live_session(), full_record());

    // With nothing changed the three keys are still written, because the parser refuses a record
    // that lacks one of them.
    Live const nothing;
    ASSERT_TRUE(session::write_live_session(nothing));
    EXPECT_EQ(test::read_file(file), "{\n  \"powerPrev\": null,\n  \"resolution\": false,\n  \"colourPrev\": null\n}");
    EXPECT_EQ(session::read_live_session(), nothing);

    session::remove_live_session();
    // An absent file and a record of no changes both read as an empty `Live`, so it takes
    // `live_session_recorded` to tell the two apart.
    EXPECT_FALSE(session::live_session_recorded());
    EXPECT_EQ(session::read_live_session(), nothing);
    session::remove_live_session(); // a missing file is no fault
}

TEST_F(LiveSessionFile, KeepsTheModeOfEachSwitchedOutputAndReadsTheEarlierFormWithout)
{
    Live live;
    live.resolution = true;
    // The rate is kept in thousandths of a hertz, so 59.94 Hz is the whole number 59940 and needs
    // no rounding. The two entries differ in every field, which would show values swapped between
    // outputs.
    live.displayPrev = { { "HDMI-1", 1600, 900, 59940, false }, { "DP-2", 1920, 1080, 60000, true } };
    ASSERT_TRUE(session::write_live_session(live));
    EXPECT_EQ(test::read_file(file),
        "{\n  \"powerPrev\": null,\n  \"resolution\": true,\n  \"colourPrev\": null,\n  \"displayPrev\": [\n"
        "    {\n      \"output\": \"HDMI-1\",\n      \"width\": 1600,\n      \"height\": 900,\n"
        "      \"millihertz\": 59940,\n      \"interlaced\": false\n    },\n"
        "    {\n      \"output\": \"DP-2\",\n      \"width\": 1920,\n      \"height\": 1080,\n"
        "      \"millihertz\": 60000,\n      \"interlaced\": true\n    }\n  ]\n}");
    EXPECT_EQ(session::read_live_session(), live);

    // Written before the modes were recorded: a switch with nothing named to go back to.
    test::write_file(file, "{\n  \"powerPrev\": null,\n  \"resolution\": true,\n  \"colourPrev\": null\n}");
    // `resolution` stays true while the list of modes is empty. That pair has a meaning of its own
    // for the restore and must not collapse into nothing changed.
    EXPECT_EQ(session::read_live_session(), (Live { std::nullopt, true, std::nullopt, {}, {} }));
}

// Nothing brings closed applications back, but the record says which processes were asked.
TEST_F(LiveSessionFile, NamesTheApplicationsAskedToClose)
{
    Live live;
    // The process id is stored beside the name, and the order of the list is kept in the text. The
    // second name has a space in it.
    live.closedApps = { { "java", 4242 }, { "my game.exe", 7 } };
    ASSERT_TRUE(session::write_live_session(live));
    EXPECT_EQ(test::read_file(file),
        "{\n  \"powerPrev\": null,\n  \"resolution\": false,\n  \"colourPrev\": null,\n  \"closedApps\": [\n"
        "    {\n      \"name\": \"java\",\n      \"pid\": 4242\n    },\n"
        "    {\n      \"name\": \"my game.exe\",\n      \"pid\": 7\n    }\n  ]\n}");
    EXPECT_EQ(session::read_live_session(), live);
    // The list as a whole may be left out, but an entry in it must be complete. The parser is
    // called directly here because its error text is needed.
    auto const refused = session::parse_live_session(
        R"({"powerPrev": null, "resolution": false, "colourPrev": null, "closedApps": [{"name": "java"}]})");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "missing field `pid`");
}

// A record that lacks what is to be put back would be read as nothing changed, and the display
// left as the session made it: it does not read. Keys of no member are skipped.
TEST(LiveSessionText, MissingMembersRefuseTheRecordAndUnknownKeysAreSkipped)
{
    // `extra` holds a list, so skipping an unknown key has to consume a whole nested value.
    // `displayPrev` and `closedApps` are absent as well and come out empty.
    auto live = session::parse_live_session(R"({"powerPrev": null, "resolution": true, "colourPrev": null, "extra": [1, 2]})");
    ASSERT_TRUE(live) << live.error();
    EXPECT_EQ(*live, (Live { std::nullopt, true, std::nullopt, {}, {} }));
    struct Case {
        char const* text;
        char const* error;
    };
    // When several members are missing, the error names the first in member order: `{}` lacks
    // three and reports `powerPrev`, and the output with only a name and a width reports `height`.
    // A matrix that is null counts as given; a `ramp` that is absent does not.
    Case const cases[] = {
        { "{}", "missing field `powerPrev`" },
        { R"({"resolution": true})", "missing field `powerPrev`" },
        { R"({"powerPrev": null, "colourPrev": null})", "missing field `resolution`" },
        { R"({"powerPrev": null, "resolution": false, "colourPrev": {"outputs": [{"name": "DP-1", "matrix": null}]}})",
            "missing field `ramp`" },
        { R"({"powerPrev": null, "resolution": true, "colourPrev": null, "displayPrev": [{"output": "DP-1", "width": 800}]})",
            "missing field `height`" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto refused = session::parse_live_session(c.text);
        ASSERT_FALSE(refused);
        EXPECT_EQ(refused.error(), c.error);
    }

    // The keys come in another order than they are written in, and the numbers sit on the limits
    // of their types: both signed 32-bit extremes, 4294967295, 65535 and 255 for a byte. One step
    // beyond each is refused by the malformed cases further down.
    live = session::parse_live_session(
        R"({"colourPrev": [2147483647, -2147483648], "resolution": false, "powerPrev": [4294967295, 65535, 0, [255, 0, 0, 0, 0, 0, 0, 1]]})");
    ASSERT_TRUE(live) << live.error();
    EXPECT_EQ(live->colourPrev, (perf::ColourState { 2147483647, -2147483648, std::nullopt }));
    EXPECT_EQ(live->powerPrev, (platform::PowerScheme { 4294967295u, 65535, 0, { 255, 0, 0, 0, 0, 0, 0, 1 } }));
}

TEST_F(LiveSessionFile, KeepsTheDisplayServersOutputsExactly)
{
    // Matrix entries use all 64 bits (the sign is the top one); ramps keep every level.
    platform::OutputColours with_both { "DP-1",
        platform::ColourMatrix { { 4294967296u, 9223372036854775808u | 12345u, 0, 0, 4294967296u, 0, 0,
            18446744073709551615u, 4294967295u } },
        platform::GammaRamp { { 0, 1, 65535 }, { 2, 3, 4 }, { 65535, 0, 7 } } };
    // No matrix, and a ramp of one level per channel, the shortest that is accepted: the channels
    // must be equally long and not empty.
    platform::OutputColours ramp_only { "HDMI-1", std::nullopt, platform::GammaRamp { { 9 }, { 8 }, { 7 } } };
    Live live;
    live.colourPrev = perf::ColourState { 0, std::nullopt, std::vector { with_both, ramp_only } };
    ASSERT_TRUE(session::write_live_session(live));
    EXPECT_EQ(session::read_live_session(), live);
    auto const text = test::read_file(file);
    // The key has two shapes: an object with `outputs` when the state holds a list of outputs, and
    // the two-value list otherwise.
    EXPECT_NE(text.find("\"colourPrev\": {\n    \"outputs\": ["), std::string::npos) << text;
    // The largest 64-bit number has to appear digit for digit. Passed through a double it would
    // keep only 53 bits and come back as another matrix entry.
    EXPECT_NE(text.find("18446744073709551615"), std::string::npos) << text;

    // A session whose preset changed nothing still records that the outputs were used.
    live.colourPrev = perf::ColourState { 0, std::nullopt, std::vector<platform::OutputColours> {} };
    // An empty list is distinct from no list, and the comparison after reading holds only if the
    // text keeps that difference.
    ASSERT_TRUE(session::write_live_session(live));
    EXPECT_EQ(session::read_live_session(), live);
}

// Each text is tried twice, straight through the parser and through the file. It is refused as a
// whole: one bad value discards the good ones beside it, so a valid `resolution` followed by stray
// text does not read as a switch.
TEST_F(LiveSessionFile, MalformedRecordsReadAsNothingChanged)
{
    struct Case {
        char const* why;
        char const* text;
    };
    // Limits are tested one step past what fits: 4294967296 for 32 bits, 65536 for 16, 256 for a
    // byte, 2147483648 and -2147483649 for signed numbers. The fixed-length lists of `powerPrev`
    // and `colourPrev` get one entry too few and one too many.
    Case const cases[] = {
        { "not JSON", "{\"resolution\": true" },
        { "text after the object", "{\"resolution\": true} x" },
        { "a key given twice", R"({"resolution": true, "resolution": true})" },
        { "resolution null", R"({"resolution": null, "colourPrev": [1, 2]})" },
        { "resolution a number", R"({"resolution": 1})" },
        { "powerPrev a text", R"({"powerPrev": "ded574b5-45a0-4f42-8737-46345c09c238"})" },
        { "powerPrev an object", R"({"powerPrev": {"Data1": 1}})" },
        { "colourPrev an object", R"({"colourPrev": {"saturation": 1}})" },
        { "saturation a fraction", R"({"colourPrev": [1.5, null]})" },
        { "saturation null", R"({"colourPrev": [null, 3]})" },
        { "powerPrev of three parts", R"({"powerPrev": [1, 2, 3]})" },
        { "powerPrev of five parts", R"({"powerPrev": [1, 2, 3, [0, 0, 0, 0, 0, 0, 0, 0], 5]})" },
        { "Data4 of seven bytes", R"({"powerPrev": [1, 2, 3, [0, 0, 0, 0, 0, 0, 0]]})" },
        { "Data4 of nine bytes", R"({"powerPrev": [1, 2, 3, [0, 0, 0, 0, 0, 0, 0, 0, 0]]})" },
        { "colourPrev of one value", R"({"colourPrev": [1]})" },
        { "colourPrev of three values", R"({"colourPrev": [1, 2, 3]})" },
        { "Data1 past 32 bits", R"({"powerPrev": [4294967296, 2, 3, [0, 0, 0, 0, 0, 0, 0, 0]]})" },
        { "Data2 past 16 bits", R"({"powerPrev": [1, 65536, 3, [0, 0, 0, 0, 0, 0, 0, 0]]})" },
        { "Data3 negative", R"({"powerPrev": [1, 2, -3, [0, 0, 0, 0, 0, 0, 0, 0]]})" },
        { "a byte past 255", R"({"powerPrev": [1, 2, 3, [0, 0, 0, 256, 0, 0, 0, 0]]})" },
        { "saturation past 32 bits", R"({"colourPrev": [2147483648, null]})" },
        { "contrast below 32 bits", R"({"colourPrev": [0, -2147483649]})" },
        { "displayPrev null", R"({"resolution": true, "displayPrev": null})" },
        { "displayPrev one object", R"({"displayPrev": {"output": "DP-1", "width": 1}})" },
        { "an output's width a text", R"({"displayPrev": [{"output": "DP-1", "width": "1600"}]})" },
        { "an output named by a number", R"({"displayPrev": [{"output": 1}]})" },
        { "a negative refresh rate", R"({"displayPrev": [{"output": "DP-1", "millihertz": -60000}]})" },
        { "a height past 32 bits", R"({"displayPrev": [{"output": "DP-1", "height": 4294967296}]})" },
        { "an output's key given twice", R"({"displayPrev": [{"output": "DP-1", "output": "DP-2"}]})" },
        { "outputs not a list", R"({"colourPrev": {"outputs": {"name": "DP-1"}}})" },
        { "an output without its name", R"({"colourPrev": {"outputs": [{"matrix": null, "ramp": null}]}})" },
        { "a matrix of eight entries",
            R"({"colourPrev": {"outputs": [{"name": "DP-1", "matrix": [0, 0, 0, 0, 0, 0, 0, 0]}]}})" },
        { "a negative matrix entry",
            R"({"colourPrev": {"outputs": [{"name": "DP-1", "matrix": [-1, 0, 0, 0, 0, 0, 0, 0, 0]}]}})" },
        { "a level past 16 bits",
            R"({"colourPrev": {"outputs": [{"name": "DP-1", "ramp": {"red": [65536], "green": [0], "blue": [0]}}]}})" },
        { "channels of two lengths",
            R"({"colourPrev": {"outputs": [{"name": "DP-1", "ramp": {"red": [1, 2], "green": [0], "blue": [0]}}]}})" },
        { "an empty ramp",
            R"({"colourPrev": {"outputs": [{"name": "DP-1", "ramp": {"red": [], "green": [], "blue": []}}]}})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_FALSE(session::parse_live_session(c.text));
        test::write_file(file, c.text);
        EXPECT_EQ(session::read_live_session(), Live {});
        // Presence does not depend on the content, and reading a bad record does not delete it.
        EXPECT_TRUE(session::live_session_recorded());
    }
}

} // namespace
