/*
 * Checks how client log text becomes history entries, from single fields up to whole sessions. The
 * first two tests pin the helpers that read a number, the text after a marker and a line's time.
 * The others feed whole logs to read_log_sessions, or pieces of one to a LogSessionReader, and
 * compare the complete list of entries, so an extra, lost or reordered session fails as surely as
 * a wrong field. Log lines are mostly built with at() and expected entries with entry().
 */
#include "library/log_sessions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using library::HistoryEntry;

// Expected times are offsets from this second, counted in UTC: a line stamped 10:40:45 on the same
// day is LOG_T + 600.
constexpr std::int64_t LOG_T = 1705314645; // 2024-01-15T10:30:45

// A log line as the client writes it, at the given stamp.
std::string at(std::string_view stamp, std::string_view message)
{
    // The closing line feed lets calls be joined with + into a log of several lines. The text
    // between stamp and message contains no marker, so what a case tests comes from its message.
    return std::string(stamp) + ".000Z,0.53,6f3c,6 [FLog::Output] " + std::string(message) + "\n";
}

HistoryEntry entry(std::string job, std::uint64_t place, std::uint64_t universe, std::string ip, std::uint64_t user,
    std::int64_t start, std::int64_t end)
{
    // Place and universe have the same type, so swapping them would still compile; the order here
    // is job, place, universe, address, user, start, end.
    return HistoryEntry { std::move(job), place, universe, std::move(ip), user, start, end };
}

TEST(LogSessions, LeadingNumber)
{
    struct Case {
        std::string_view text;
        std::uint64_t number;
    };
    // Digits are read from the first character, so a letter or a plus sign there gives 0. The
    // largest 64-bit value is kept, while one more gives 0 instead of wrapping or stopping at the
    // maximum. A caller can't tell a real 0 from text without a number.
    Case const cases[] = {
        { "920 at 10.0.0.1", 920 },
        { "007", 7 },
        { "", 0 },
        { "x12", 0 },
        { "+12", 0 },
        { "18446744073709551615", 18446744073709551615ull },
        { "18446744073709551616", 0 },
        { "99999999999999999999999", 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(library::leading_number(c.text), c.number);
    }
    // The search stops at the first marker, leaving the second one in the result. Case matters,
    // and a marker at the very end gives empty text, which is different from the nullopt of a
    // marker that isn't there.
    EXPECT_EQ(library::text_after("a universeid:5, universeid:6", "universeid:"), "5, universeid:6");
    EXPECT_EQ(library::text_after("a UniverseId:5", "universeid:"), std::nullopt);
    EXPECT_EQ(library::text_after("ends with marker:", "marker:"), "");
}

TEST(LogSessions, LineTimeReadsSixFieldsAtFixedPlaces)
{
    struct Case {
        std::string_view line;
        std::optional<std::int64_t> time;
    };
    // A line needs 19 bytes, and the characters between the fields are free. Each field may carry
    // a sign: "+1" is month 1, and "-5" seconds counts back from 10:30:00 to 10:29:55, which is
    // 1705314595. A space or a letter in a field gives no time. The \xff literals are split before
    // "10" because a hex escape would otherwise swallow the digits after it.
    Case const cases[] = {
        { "2024-01-15T10:30:45", LOG_T },
        { "2024/01/15 10:30:45,0.5 anything", LOG_T },
        { "2024-01-15T10:30:4", std::nullopt },
        { "2024-1a-15T10:30:45", std::nullopt },
        { "2024- 1-15T10:30:45", std::nullopt },
        { "2024-+1-15T10:30:45", LOG_T },
        { "2024-01-15T10:30:-5", 1705314595 },
        { "2024-01-15T10:30:+-", std::nullopt },
        { "2024-01-15T10:30:-", std::nullopt },
        // Fields out of range carry over: minute 75 is an hour and a quarter.
        { "2024-01-15T10:75:45", 1705317345 },
        { "2024-02-29T12:00:00", 1709208000 },
        { "2000-03-01T00:00:00", 951868800 },
        { "1970-01-01T00:00:00", 0 },
        { "1969-12-31T23:59:59", -1 },
        { "0000-01-01T00:00:00", -62167219200 },
        // A separator that is not UTF-8 becomes U+FFFD, which moves the later fields.
        { "2024-01-15\xff" "10:30:45", std::nullopt },
        { "2024-01-15\xc3\xa9" "10:30:45", std::nullopt },
        { "", std::nullopt },
    };
    for (auto const& c : cases) {
        // Some lines hold bytes that aren't valid UTF-8 and one is empty; PrintToString quotes and
        // escapes them so a failure message stays readable.
        SCOPED_TRACE(::testing::PrintToString(std::string(c.line)));
        EXPECT_EQ(library::line_time(c.line), c.time);
    }
}

TEST(LogSessions, CutsALogIntoSessions)
{
    struct Case {
        char const* name;
        // Raw bytes, since some cases carry broken UTF-8 or carriage returns. In the carriage
        // return case the job has no closing quote and runs to the end of its line, so a return
        // left there would become part of the job.
        std::string log;
        // IDs count only while a session is open and only from a line with a universe marker. In
        // the case with 77 and 88, the 5 and 6 before the join are dropped, userid:99 stands alone
        // and is passed over, and "universeid:none" then sets the universe to 0 but leaves user
        // 88.
        std::vector<HistoryEntry> sessions;
    };
    Case const cases[] = {
        { "a join opens a session that the end of the log closes at the join's own time",
            at("2024-01-15T10:30:45", "! Joining game 'abc-123' place 920 at 10.0.0.1"),
            { entry("abc-123", 920, 0, "", 0, LOG_T, LOG_T) } },
        { "a whole session",
            at("2024-01-15T10:30:40", "Settings Date header was Mon")
                + at("2024-01-15T10:30:45", "! Joining game 'job-1' place 920 at 10.0.0.1")
                + at("2024-01-15T10:30:46", "UDMUX Address = 10.1.2.3, Port = 5000 | RCC Server Address = 10.0.0.2")
                + at("2024-01-15T10:30:47", "Report game_join_loadtime: placeid:920, universeid:4411, userid:55, x:1")
                + at("2024-01-15T10:40:45", "Time to disconnect replication data: 0.001 seconds")
                + at("2024-01-15T10:40:46", "leaveUGCGameInternal"),
            { entry("job-1", 920, 4411, "10.1.2.3", 55, LOG_T, LOG_T + 600) } },
        { "the marker's line needs a stamp",
            "! Joining game 'ab\n" + at("2024-1a-15T10:30:45", "! Joining game 'x' place 1"), {} },
        { "without a closing quote the rest is the job, without ' place ' the place is 0",
            at("2024-01-15T10:30:45", "! Joining game 'job place9"),
            { entry("job place9", 0, 0, "", 0, LOG_T, LOG_T) } },
        { "a second join closes the first at its time",
            at("2024-01-15T10:30:45", "! Joining game 'one' place 1")
                + at("2024-01-15T10:30:46", "universeid:10, userid:20")
                + at("2024-01-15T10:31:45", "! Joining game 'two' place 2")
                + at("2024-01-15T10:32:45", "leaveUGCGameInternal"),
            { entry("one", 1, 10, "", 20, LOG_T, LOG_T + 60), entry("two", 2, 0, "", 0, LOG_T + 60, LOG_T + 120) } },
        { "IDs before a join, a user without a universe and a universe without digits",
            at("2024-01-15T10:30:40", "universeid:5, userid:6")
                + at("2024-01-15T10:30:45", "! Joining game 'j' place 1")
                + at("2024-01-15T10:30:46", "universeid:77, userid:88")
                + at("2024-01-15T10:30:47", "userid:99")
                + at("2024-01-15T10:30:48", "universeid:none"),
            { entry("j", 1, 0, "", 88, LOG_T, LOG_T + 3) } },
        { "a universe line that also says leave only sets the IDs",
            at("2024-01-15T10:30:45", "! Joining game 'j' place 1")
                + at("2024-01-15T10:30:46", "universeid:7 userid:8 leaveUGCGameInternal")
                + at("2024-01-15T10:30:50", "Script context: 187 scripts running"),
            { entry("j", 1, 7, "", 8, LOG_T, LOG_T + 5) } },
        { "the server address is cut at the comma, trimmed, and a later one replaces it",
            at("2024-01-15T10:30:45", "! Joining game 'j' place 1")
                + at("2024-01-15T10:30:46", "UDMUX Address = 10.9.9.9, Port = 1")
                + at("2024-01-15T10:30:47", "UDMUX Address =    10.1.2.3  \xe3\x80\x80"),
            { entry("j", 1, 0, "10.1.2.3", 0, LOG_T, LOG_T + 2) } },
        { "an open session ends at the log's last stamped line",
            at("2024-01-15T10:30:45", "! Joining game 'j' place 1")
                + at("2024-01-15T10:35:45", "FrameRateManager: refresh rate 60") + "no stamp here\n",
            { entry("j", 1, 0, "", 0, LOG_T, LOG_T + 300) } },
        { "numbers too large for 64 bits are 0",
            at("2024-01-15T10:30:45", "! Joining game 'j' place 18446744073709551616")
                + at("2024-01-15T10:30:46", "universeid:18446744073709551615, userid:99999999999999999999"),
            { entry("j", 0, 18446744073709551615ull, "", 0, LOG_T, LOG_T + 1) } },
        { "carriage returns before line feeds are dropped",
            "2024-01-15T10:30:45 ! Joining game 'crlf\r\n2024-01-15T10:30:46 UDMUX Address = 10.0.0.1\r\n",
            { entry("crlf", 0, 0, "10.0.0.1", 0, LOG_T, LOG_T + 1) } },
        { "broken UTF-8 in a job is replaced",
            at("2024-01-15T10:30:45", "! Joining game 'j\xff\xe2\x82' place 3"),
            { entry("j\xef\xbf\xbd\xef\xbf\xbd", 3, 0, "", 0, LOG_T, LOG_T) } },
        { "a log cut in the middle of a line keeps what the piece says",
            at("2024-01-15T10:30:45", "! Joining game 'j' place 1") + "2024-01-15T10:30:50.000Z,1.0,6f3c,6 universeid:12",
            { entry("j", 1, 12, "", 0, LOG_T, LOG_T + 5) } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(library::read_log_sessions(c.log), c.sessions);
    }
}

TEST(LogSessions, FindsMarkersAtEveryPlaceInALineAndNothingLikeThem)
{
    // Markers at every offset from the start of the text, so that each falls at every place of
    // the windows the search looks at, the last one in the text's final bytes; and near misses.
    std::string log;
    std::vector<HistoryEntry> expected;
    // Each round is one session of six lines, stamped 10:30:45 to 10:30:50, so it ends at LOG_T +
    // 5. The stamps jump back when the next round starts, and the entries still come out in the
    // order of the text.
    for (std::size_t pad = 0; pad < 80; ++pad) {
        std::string const fill(pad, 'x');
        // The same number goes into job, place, universe, user and address, so a value taken from
        // another round's line shows up in the comparison.
        auto const n = std::to_string(pad);
        log += "2024-01-15T10:30:45 " + fill + "! Joining game 'job-" + n + "' place " + n + "\n";
        // The quote before the job is left out here. If this line were taken for a join, it would
        // close the real session after one second and add another entry.
        log += "2024-01-15T10:30:46 " + fill + "! Joining game job-x' place 1 universeid 5 UDMUX Address 1\n";
        log += "2024-01-15T10:30:47 " + fill + "universeid:" + n + ", userid:" + n + "\n";
        log += "2024-01-15T10:30:48 " + fill + "UDMUX Address = 10.0.0." + n + "\n";
        // Both closing markers lack their last letter. Accepting either would end the session at
        // LOG_T + 4.
        log += "2024-01-15T10:30:49 " + fill + "Time to disconnect replicatio leaveUGCGameInterna\n";
        // Odd pads close with the leave marker and even pads with the disconnect marker.
        log += "2024-01-15T10:30:50 " + fill + (pad % 2 ? "leaveUGCGameInternal" : "Time to disconnect replication data") + "\n";
        expected.push_back(entry("job-" + n, pad, pad, "10.0.0." + n, pad, LOG_T, LOG_T + 5));
    }
    // There is no line feed after this join, so it also shows that a last unfinished line is read.
    // Its session starts and ends at 10:31:00, 15 seconds after LOG_T.
    log += "2024-01-15T10:31:00 ! Joining game 'last'";
    expected.push_back(entry("last", 0, 0, "", 0, LOG_T + 15, LOG_T + 15));
    EXPECT_EQ(library::read_log_sessions(log), expected);
}

TEST(LogSessions, BlocksCutAtLineEndsReadLikeOneText)
{
    // The session opens in this block and gets its IDs in the next, so the reader has to carry the
    // open session from one call to the other.
    std::string const first = at("2024-01-15T10:30:45", "! Joining game 'j' place 1")
        + at("2024-01-15T10:30:46", "chatter");
    std::string const second = at("2024-01-15T10:30:47", "universeid:3, userid:4") + at("2024-01-15T10:30:59", "chatter");
    library::LogSessionReader reader;
    reader.read_lines(first);
    reader.read_lines(second);
    // A block without any stamped line keeps the time of the one before.
    reader.read_lines("no stamp\n\n");
    // finish() closes the session that is still open, at 10:30:59, the last stamp seen in the
    // blocks. The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(reader.finish(), (std::vector { entry("j", 1, 3, "", 4, LOG_T, LOG_T + 14) }));
}

} // namespace
