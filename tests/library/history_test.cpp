#include "library/history.h"

#include "client/log_folder.h"
#include "client_log.h"
#include "library/history_file.h"
#include "library/log_sessions.h"
#include "platform/process_start.h"
#include "support/env_guard.h"
#include "support/fake_client.h"
#include "support/fake_clock.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <fstream>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using library::HistoryEntry;
using library::HistorySummary;
using namespace std::chrono_literals;

constexpr std::int64_t T = 1705314645; // 2024-01-15T10:30:45

client_log::Session session(std::string job, std::uint64_t universe, std::string ip = "10.0.0.1")
{
    client_log::Session made;
    made.jobId = std::move(job);
    made.placeId = universe * 10;
    made.universeId = universe;
    made.userId = 55;
    made.serverIp = std::move(ip);
    return made;
}

HistoryEntry entry(client_log::Session const& played, std::int64_t start, std::int64_t end)
{
    return HistoryEntry { played.jobId, played.placeId, played.universeId, played.serverIp, played.userId, start, end };
}

// What the commands take from a history list, worked out the plain way: walking the list as it
// stands, front to back for the figures and back to front for the newest sessions.
HistorySummary summary_of(std::vector<HistoryEntry> const& history)
{
    HistorySummary summary;
    for (auto const& played : history) {
        if (played.universeId == 0)
            continue;
        auto game = std::find_if(summary.games.begin(), summary.games.end(),
            [&](library::PlayedGame const& known) { return known.universeId == played.universeId; });
        if (game == summary.games.end())
            game = summary.games.insert(summary.games.end(), library::PlayedGame { played.universeId, 0, 0, 0, 0 });
        library::add_saturating(game->playtime, library::session_duration(played));
        library::add_saturating(game->sessions, std::uint32_t { 1 });
        if (played.start >= game->lastPlayed) {
            game->lastPlayed = played.start;
            game->placeId = played.placeId;
        }
    }
    for (auto played = history.rbegin(); played != history.rend(); ++played) {
        if (played->universeId != 0 && summary.recent.size() < library::RECENT_SESSIONS)
            summary.recent.push_back(*played);
        if (played->userId != 0 && summary.newest_user == 0)
            summary.newest_user = played->userId;
        if (!played->serverIp.empty() && !summary.newest_server)
            summary.newest_server = played->serverIp;
    }
    return summary;
}

bool is_player_log(std::filesystem::path const& path)
{
    auto const name = path.filename().string();
    return name.find("_Player_") != std::string::npos && name.find("CrashHandler") == std::string::npos
        && name.ends_with(".log") && std::filesystem::is_regular_file(path);
}

// The history that one scan from scratch leaves: every log read whole, in the listing's order,
// merged into `history` session by session, and the list sorted by start when anything changed.
std::vector<HistoryEntry> merged_from_scratch(std::filesystem::path const& logs, std::vector<HistoryEntry> history)
{
    std::vector<HistoryEntry> found;
    std::error_code error;
    for (auto const& log : std::filesystem::directory_iterator(logs, error)) {
        if (!is_player_log(log.path()))
            continue;
        auto const sessions = library::read_log_sessions(test::read_file(log.path()));
        found.insert(found.end(), sessions.begin(), sessions.end());
    }
    bool changed = false;
    for (auto const& session : found) {
        auto const stored = std::find_if(history.begin(), history.end(),
            [&](HistoryEntry const& known) { return known.jobId == session.jobId && known.start == session.start; });
        if (stored == history.end()) {
            history.push_back(session);
            changed = true;
        } else if (stored->end != session.end || stored->universeId != session.universeId || stored->userId != session.userId) {
            *stored = session;
            changed = true;
        }
    }
    if (changed)
        std::stable_sort(history.begin(), history.end(), [](auto const& a, auto const& b) { return a.start < b.start; });
    return history;
}

struct History : ::testing::Test {
    test::TempDir temp;
    std::filesystem::path const logs = temp / "Roblox" / "logs";
    std::filesystem::path const file = temp / "history.json";
    std::filesystem::path const kept = temp / "history.json.unreadable";

    void write_log(std::string const& name, std::string const& text) { test::write_file(logs / name, text); }
    void append_log(std::string const& name, std::string const& text)
    {
        std::ofstream(logs / name, std::ios::binary | std::ios::app) << text;
    }
    // One scan by a history that has not read anything before, as at the program's start.
    HistorySummary scan() { return library::PlayHistory(logs, file).scan(); }
    ino_t file_identity() const
    {
        struct stat info {};
        return ::stat(file.c_str(), &info) == 0 ? info.st_ino : 0;
    }
};

TEST_F(History, ReadsEveryPlayerLogOnItsOwnAndKeepsTheResultSorted)
{
    auto const later = session("later", 2);
    auto const earlier = session("earlier", 1);
    // The later session comes first in one log; a session is never carried into the next log,
    // so the IDs at the top of the second log belong to nobody.
    write_log("0.600_20240115T113045Z_Player_AAAAA_last.log", client_log::session_log(later, T + 3600, T + 3700));
    write_log("0.600_20240115T103045Z_Player_BBBBB_last.log",
        client_log::chatter(T - 10, 1) + "2024-01-15T10:30:40.000Z,0.1,6f3c,6 [x] universeid:9, userid:9\n"
            + client_log::joined(earlier, T) + client_log::chatter(T + 50, 2));
    // Not the player's own logs, and a folder that only looks like one.
    write_log("0.600_20240115T103045Z_Player_CrashHandler_last.log", client_log::session_log(session("crash", 3), T, T + 1));
    write_log("0.600_20240115T103045Z_Studio_CCCCC_last.log", client_log::session_log(session("studio", 4), T, T + 1));
    write_log("0.600_20240115T103045Z_Player_DDDDD_last.txt", client_log::session_log(session("text", 5), T, T + 1));
    write_log("0.600_20240115T103045Z_player_EEEEE_last.log", client_log::session_log(session("lower", 6), T, T + 1));
    std::filesystem::create_directories(logs / "folder_Player_FFFFF.log");

    auto const summary = scan();
    std::vector<HistoryEntry> const expected { entry(earlier, T, T + 50), entry(later, T + 3600, T + 3700) };
    EXPECT_EQ(summary, summary_of(expected));
    EXPECT_EQ(library::read_history_file(file), expected);
    EXPECT_EQ(test::read_file(file), library::history_file_text(expected));
    EXPECT_TRUE(test::read_file(file).starts_with("[\n  {\n    \"jobId\": \"earlier\",\n    \"placeId\": 10,"));
}

TEST_F(History, LeavesTheFileAloneWhenNothingChanged)
{
    // Nothing at all: no figures, no file.
    EXPECT_EQ(scan(), HistorySummary {});
    EXPECT_FALSE(std::filesystem::exists(file));

    // A file out of order whose sessions the logs still show stands as it is: its newest
    // sessions are the last in the file, not those that started last.
    auto const one = session("one", 1, "10.0.0.1"), two = session("two", 2, "10.0.0.2");
    std::vector<HistoryEntry> const stored { entry(two, T + 100, T + 200), entry(one, T, T + 50) };
    test::write_file(file, library::history_file_text(stored));
    write_log("a_Player_1.log", client_log::session_log(one, T, T + 50));
    write_log("b_Player_2.log", client_log::session_log(two, T + 100, T + 200));
    auto const before = file_identity();
    EXPECT_EQ(scan(), summary_of(stored));
    EXPECT_EQ(scan().newest_server, "10.0.0.1");
    EXPECT_EQ(file_identity(), before);
    EXPECT_EQ(library::read_history_file(file), stored);
}

TEST_F(History, YearsOfPlayOutliveTheLogsTheyCameFrom)
{
    // Far more sessions than any state file of settings holds; the logs that made them are gone.
    std::vector<HistoryEntry> stored;
    for (std::int64_t i = 0; i < 60'000; ++i)
        stored.push_back(entry(session("job-" + std::to_string(i), 1 + i % 500), T + i * 100, T + i * 100 + 50));
    test::write_file(file, library::history_file_text(stored));
    ASSERT_GT(std::filesystem::file_size(file), 8u << 20);

    auto const today = session("today", 7);
    write_log("a_Player_1.log", client_log::session_log(today, T + 60'000 * 100, T + 60'000 * 100 + 30));
    auto const summary = scan();
    auto written = library::read_history_file(file);
    ASSERT_EQ(written.size(), stored.size() + 1);
    EXPECT_EQ(written.back(), entry(today, T + 60'000 * 100, T + 60'000 * 100 + 30));
    EXPECT_EQ(summary, summary_of(written));
    EXPECT_FALSE(std::filesystem::exists(kept));
}

TEST_F(History, MergesByJobAndStart)
{
    auto played = session("job", 7, "10.0.0.9");
    // Stored with another place and server, and stored twice: only the first copy is the
    // session's entry.
    auto stored = entry(played, T, T + 60);
    stored.placeId = 999;
    stored.serverIp = "10.0.0.1";
    auto const other = entry(session("other", 8), T - 500, T - 400);
    test::write_file(file, library::history_file_text({ stored, other, stored }));
    write_log("a_Player_1.log", client_log::session_log(played, T, T + 60));

    // Place and server differ, the rest agrees: nothing changes.
    auto const before = file_identity();
    EXPECT_EQ(scan(), summary_of({ stored, other, stored }));
    EXPECT_EQ(file_identity(), before);

    // The log grew: the first copy is replaced whole, in place, and the list is sorted again.
    write_log("a_Player_1.log", client_log::session_log(played, T, T + 90));
    auto const grown = entry(played, T, T + 90);
    EXPECT_EQ(scan(), summary_of({ other, grown, stored }));
    EXPECT_EQ(library::read_history_file(file), (std::vector { other, grown, stored }));

    // A new session of the same job is another entry.
    write_log("b_Player_2.log", client_log::session_log(played, T + 1000, T + 1060));
    auto const summary = scan();
    auto const written = library::read_history_file(file);
    EXPECT_EQ(written.size(), 4u);
    EXPECT_EQ(summary, summary_of(written));
}

TEST_F(History, AMalformedFileCountsAsEmptyAndIsReplaced)
{
    auto const played = session("job", 7);
    write_log("a_Player_1.log", client_log::session_log(played, T, T + 60));
    std::vector<HistoryEntry> const only_logs { entry(played, T, T + 60) };
    struct Case {
        char const* name;
        std::string content;
    };
    Case const cases[] = {
        { "a negative place", R"([{"jobId":"old","placeId":-1,"start":5}])" },
        { "a fractional ID", R"([{"jobId":"old","userId":1.5}])" },
        { "an ID past 64 bits", R"([{"jobId":"old","userId":18446744073709551616}])" },
        { "a start past 63 bits", R"([{"jobId":"old","start":9223372036854775808}])" },
        { "a string for a number", R"([{"jobId":"old","start":"5"}])" },
        { "a number for a string", R"([{"jobId":5}])" },
        { "an object for a number", R"([{"jobId":"old","end":{}}])" },
        { "a key given twice", R"([{"jobId":"old","end":1,"end":2}])" },
        { "an unknown key given twice", R"([{"jobId":"old","note":1,"note":1}])" },
        { "an element that is not an object", R"([["old",1,2,"",3,4,5]])" },
        { "an element that is a number", R"([{"jobId":"old"},5])" },
        { "an object at the top", R"({"jobId":"old"})" },
        { "text after the array", R"([{"jobId":"old"}] x)" },
        { "a comma after the last entry", R"([{"jobId":"old"},])" },
        { "a comma before the first entry", R"([,{"jobId":"old"}])" },
        { "a brace for a bracket", R"([{"jobId":"old"}})" },
        { "no end", R"([{"jobId":"old"})" },
        { "an endless number in an unknown key", R"([{"jobId":"old","note":[1e999]}])" },
        { "a byte-order mark before the array", "\xEF\xBB\xBF[{\"jobId\":\"old\"}]" },
        { "a byte-order mark before an entry", "[\xEF\xBB\xBF{\"jobId\":\"old\"}]" },
        { "nesting past the limit", R"([{"jobId":"old","note":)" + std::string(127, '[') + std::string(127, ']') + "}]" },
        { "broken UTF-8", "[{\"jobId\":\"old\xff\"}]" },
        { "nothing", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, c.content);
        std::filesystem::remove(kept);
        EXPECT_EQ(scan(), summary_of(only_logs));
        EXPECT_EQ(library::read_history_file(file), only_logs);
        EXPECT_EQ(test::read_file(kept), c.content);
    }

    // Missing keys take their defaults and unknown ones are skipped, "-0" is a zero, and nesting
    // up to the limit is allowed: such files are kept.
    Case const readable[] = {
        { "defaults and unknown keys", R"([{"jobId":"old","start":-5,"note":[1,{"x":2}]}])" },
        { "a negative zero", R"([{"jobId":"old","start":-5,"placeId":-0}])" },
        { "nesting at the limit", R"([{"jobId":"old","start":-5,"note":)" + std::string(126, '[') + std::string(126, ']') + "}]" },
        { "white space everywhere", " \n[ {\"jobId\" : \"old\" ,\r\n\t\"start\":-5 } ]\n " },
    };
    HistoryEntry old;
    old.jobId = "old";
    old.start = -5;
    for (auto const& c : readable) {
        SCOPED_TRACE(c.name);
        test::write_file(file, c.content);
        std::filesystem::remove(kept);
        EXPECT_EQ(scan(), summary_of({ old, only_logs.front() }));
        EXPECT_EQ(library::read_history_file(file), (std::vector { old, only_logs.front() }));
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
}

TEST_F(History, ADamagedFileKeepsTheSessionsWhoseLogsAreGone)
{
    // The client deleted the logs of the first two sessions long ago; only the file knows them.
    auto const gone = std::vector { entry(session("gone-1", 3), T - 9000, T - 8000), entry(session("gone-2", 4), T - 7000, T - 6000) };
    auto const text = library::history_file_text(gone);
    auto const played = session("today", 7);
    write_log("a_Player_1.log", client_log::session_log(played, T, T + 60));
    struct Case {
        char const* name;
        std::string content;
    };
    Case const cases[] = {
        { "a negative ID", text.substr(0, text.size() - 2) + ",\n  {\"jobId\": \"x\", \"userId\": -4}\n]" },
        { "a syntax error", text.substr(0, text.size() - 2) + ",\n  {\"jobId\": \"x\",}\n]" },
        { "a key given twice", text.substr(0, text.size() - 2) + ",\n  {\"jobId\": \"x\", \"end\": 1, \"end\": 1}\n]" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, c.content);
        std::filesystem::remove(kept);
        library::PlayHistory history(logs, file);
        (void)history.scan();
        // The file is rebuilt from the logs, and what it held is kept beside it, byte for byte.
        EXPECT_EQ(library::read_history_file(file), (std::vector { entry(played, T, T + 60) }));
        ASSERT_TRUE(std::filesystem::exists(kept));
        EXPECT_EQ(test::read_file(kept), c.content);

        // Kept once: the next write replaces a file that reads well, and leaves the kept one be.
        append_log("a_Player_1.log", client_log::joined(session("later", 8), T + 100));
        history.flush();
        (void)history.scan();
        history.flush();
        EXPECT_EQ(library::read_history_file(file).size(), 2u);
        EXPECT_EQ(test::read_file(kept), c.content);
        write_log("a_Player_1.log", client_log::session_log(played, T, T + 60));
    }
}

TEST_F(History, ReadsLogsInBlocksAsOneText)
{
    // Sessions every 200 kB so that some lines straddle the reading blocks of 1 MiB, and one
    // line of 1.2 MiB whose marker sits at its end.
    std::string log;
    for (int i = 0; i < 8; ++i) {
        auto const start = T + i * 1000;
        log += client_log::session_log(session("job-" + std::to_string(i), 100 + i), start, start + 500, 200'000);
    }
    log += client_log::joined(session("long", 300), T + 50'000);
    log += "2024-01-15T10:30:45.000Z,0.1,6f3c,6 [x] " + std::string(1'250'000, 'x') + " universeid:301, userid:7\n";
    // The client was cut off in the middle of its last line.
    log += client_log::chatter(T + 50'100, 1);
    log.pop_back();
    write_log("big_Player_1.log", log);

    (void)scan();
    auto const history = library::read_history_file(file);
    EXPECT_EQ(history, library::read_log_sessions(log));
    ASSERT_EQ(history.size(), 9u);
    EXPECT_EQ(history.back().universeId, 301u);
    EXPECT_EQ(history.back().end, T + 50'100);
}

TEST_F(History, PassesOverWhatIsNoLogOfTheClient)
{
    auto const played = session("played", 1);
    write_log("a_Player_1.log", client_log::session_log(played, T, T + 60));
    // A pipe under a log's name would hold up the scan until someone wrote to it; a log with one
    // line of 40 MB would be held in memory whole.
    ASSERT_EQ(::mkfifo((logs / "b_Player_2.log").c_str(), 0600), 0);
    write_log("c_Player_3.log",
        client_log::session_log(session("huge", 2), T + 100, T + 200) + std::string(40 << 20, 'x') + "\n");

    auto scanned = std::async(std::launch::async, [&] { return scan(); });
    if (scanned.wait_for(20s) != std::future_status::ready) {
        // Lets the stuck reader go before failing.
        int const writer = ::open((logs / "b_Player_2.log").c_str(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0)
            ::close(writer);
        scanned.wait();
        FAIL() << "the scan waited on a pipe";
    }
    EXPECT_EQ(scanned.get(), summary_of({ entry(played, T, T + 60) }));
    EXPECT_EQ(library::read_history_file(file), std::vector { entry(played, T, T + 60) });
}

TEST_F(History, ARescanReadsOnlyWhatChangedInTheLogs)
{
    for (int i = 0; i < 3; ++i)
        write_log("log" + std::to_string(i) + "_Player_.log", client_log::session_log(session("job-" + std::to_string(i), 1 + i), T + i * 1000, T + i * 1000 + 500, 50'000));
    // Ends in the middle of its last line.
    write_log("open_Player_.log", client_log::joined(session("open", 9), T + 5000) + client_log::chatter(T + 5010, 3).substr(0, 30));
    std::uint64_t total = 0;
    for (auto const& log : std::filesystem::directory_iterator(logs))
        total += std::filesystem::file_size(log);

    test::FakeClock clock;
    library::PlayHistory history(logs, file, clock);
    (void)history.scan();
    EXPECT_EQ(history.last_work().logs.logs_read, 4u);
    EXPECT_EQ(history.last_work().logs.bytes_read, total);
    EXPECT_TRUE(history.last_work().history_read);

    // Nothing changed: no log and not the history file is read.
    auto const unchanged = history.scan();
    EXPECT_EQ(history.last_work().logs.logs_read, 0u);
    EXPECT_EQ(history.last_work().logs.bytes_read, 0u);
    EXPECT_FALSE(history.last_work().history_read);
    EXPECT_FALSE(history.last_work().history_written);

    // One log grew: only what it gained is read, from the start of its unfinished line.
    auto const unfinished = client_log::chatter(T + 5010, 3).substr(0, 30);
    auto const gained = client_log::chatter(T + 5010, 3).substr(30) + client_log::left(T + 5020);
    append_log("open_Player_.log", gained);
    auto const grown = history.scan();
    EXPECT_EQ(history.last_work().logs.logs_read, 1u);
    EXPECT_EQ(history.last_work().logs.bytes_read, unfinished.size() + gained.size());
    EXPECT_FALSE(history.last_work().history_read);
    EXPECT_EQ(grown.recent.front().end, T + 5020);

    // A new log is read whole, and nothing else.
    auto const fresh = client_log::session_log(session("new", 4), T + 9000, T + 9100, 20'000);
    write_log("new_Player_.log", fresh);
    (void)history.scan();
    EXPECT_EQ(history.last_work().logs.logs_read, 1u);
    EXPECT_EQ(history.last_work().logs.bytes_read, fresh.size());
    EXPECT_FALSE(history.last_work().history_read);
}

TEST_F(History, ARescanEqualsAScanFromScratch)
{
    // Each change happens to the logs between two scans of one history; the second scan must give
    // what a scan from scratch gives over the file the first one left and the logs as they are.
    auto const a = session("a", 1), b = session("b", 2), c = session("c", 3);
    struct Case {
        char const* name;
        std::function<void(History&)> change;
    };
    Case const cases[] = {
        { "a session appended", [&](History& h) { h.append_log("b_Player_.log", client_log::session_log(c, T + 3000, T + 3100)); } },
        { "the open session goes on", [&](History& h) { h.append_log("b_Player_.log", client_log::chatter(T + 1800, 4)); } },
        { "the open session ends", [&](History& h) { h.append_log("b_Player_.log", client_log::left(T + 1900)); } },
        { "the unfinished line is finished",
            [&](History& h) { h.append_log("b_Player_.log", "\n" + client_log::joined(c, T + 2000)); } },
        { "a new log", [&](History& h) { h.write_log("c_Player_.log", client_log::session_log(c, T + 4000, T + 4100)); } },
        { "a new log with a session the file already holds",
            [&](History& h) { h.write_log("c_Player_.log", client_log::session_log(session("gone", 5), T - 5000, T - 4000)); } },
        { "a log written anew, longer",
            [&](History& h) { h.write_log("a_Player_.log", client_log::session_log(c, T + 10, T + 500, 40'000)); } },
        { "a log written anew, as long, later",
            [&](History& h) {
                auto const path = h.logs / "a_Player_.log";
                auto text = test::read_file(path);
                auto const written = std::filesystem::last_write_time(path);
                text.replace(text.find("'a'"), 3, "'z'");
                h.write_log("a_Player_.log", text);
                std::filesystem::last_write_time(path, written + 1s);
            } },
        { "a log shrunk", [&](History& h) { std::filesystem::resize_file(h.logs / "a_Player_.log", 300); } },
        { "a log removed", [&](History& h) { std::filesystem::remove(h.logs / "a_Player_.log"); } },
        { "the history file replaced by another copy",
            [&](History& h) {
                auto other = library::read_history_file(h.file);
                other.insert(other.begin(), entry(session("elsewhere", 6), T - 100, T - 50));
                test::write_file(h.file, library::history_file_text(other));
            } },
    };
    for (auto const& c_ : cases) {
        SCOPED_TRACE(c_.name);
        std::filesystem::remove_all(logs);
        // Sessions whose logs are gone, the same one twice, and two logs: one closed, one whose
        // session is still open and whose last line is unfinished.
        auto const gone = entry(session("gone", 5), T - 5000, T - 4500);
        test::write_file(file, library::history_file_text({ gone, entry(session("old", 4), T - 3000, T - 2000), gone }));
        write_log("a_Player_.log", client_log::session_log(a, T, T + 600, 20'000));
        write_log("b_Player_.log", client_log::joined(b, T + 1000) + client_log::chatter(T + 1700, 2) + "2024-01-15T11:0");

        test::FakeClock clock;
        library::PlayHistory history(logs, file, clock);
        (void)history.scan();
        c_.change(*this);
        auto const expected = merged_from_scratch(logs, library::read_history_file(file));
        auto const summary = history.scan();
        history.flush();
        EXPECT_EQ(library::read_history_file(file), expected);
        EXPECT_EQ(summary, summary_of(expected));
        EXPECT_FALSE(std::filesystem::exists(kept));
    }
}

TEST_F(History, AChangeWaitsWhileItsLogsRemain)
{
    write_log("a_Player_.log", client_log::joined(session("a", 1), T) + client_log::chatter(T + 10, 1));
    test::FakeClock clock;
    library::PlayHistory history(logs, file, clock);
    (void)history.scan();
    ASSERT_TRUE(history.last_work().history_written);

    // The session goes on: the scan answers with it at once, but the file waits.
    append_log("a_Player_.log", client_log::chatter(T + 20, 2));
    EXPECT_EQ(history.scan().recent.front().end, T + 20);
    EXPECT_FALSE(history.last_work().history_written);
    clock.sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(library::HISTORY_WRITE_DELAY) - 1s);
    (void)history.scan();
    EXPECT_FALSE(history.last_work().history_written);
    EXPECT_EQ(library::read_history_file(file).front().end, T + 10);

    // Until the change is old enough.
    clock.sleep_for(1s);
    (void)history.scan();
    EXPECT_TRUE(history.last_work().history_written);
    EXPECT_EQ(library::read_history_file(file).front().end, T + 20);

    // A log whose sessions the file has not taken in goes away: it is written at once.
    write_log("b_Player_.log", client_log::session_log(session("b", 2), T + 100, T + 200));
    (void)history.scan();
    EXPECT_FALSE(history.last_work().history_written);
    std::filesystem::remove(logs / "b_Player_.log");
    (void)history.scan();
    EXPECT_TRUE(history.last_work().history_written);
    EXPECT_EQ(library::read_history_file(file).back(), entry(session("b", 2), T + 100, T + 200));
}

TEST(HistoryText, ReadsTheSameInPiecesOfAnySize)
{
    std::vector<HistoryEntry> history;
    for (int i = 0; i < 5; ++i)
        history.push_back(entry(session("j\"o\\b,]}" + std::to_string(i), 1 + i, "10.0.0." + std::to_string(i)), T + i, T + i + 9));
    history[2].jobId = "ünïcode [{";
    auto const text = " \n" + library::history_file_text(history) + "\n ";
    for (std::size_t piece : { 1, 2, 7, 64 }) {
        SCOPED_TRACE(piece);
        std::vector<HistoryEntry> read;
        library::HistoryTextReader reader([&](HistoryEntry&& e, std::uint64_t index) {
            EXPECT_EQ(index, read.size());
            read.push_back(std::move(e));
        });
        for (std::size_t at = 0; at < text.size(); at += piece)
            ASSERT_TRUE(reader.feed(std::string_view(text).substr(at, piece)));
        EXPECT_TRUE(reader.finish());
        EXPECT_EQ(read, history);
    }
    EXPECT_EQ(library::history_file_text({}), "[]");
    EXPECT_TRUE(library::reads_as_history("[]"));
}

TEST(HistoryOfTheFakeClient, FollowsItsSessionFromTheLogsItWrites)
{
    test::TempDir temp;
    auto const local = temp / "local";
    test::FakeEnvironment environment;
    environment.variables["LOCALAPPDATA"] = local.string();
    test::EnvGuard guard;
    guard.set("APPDATA", (temp / "appdata").string())
        .set("LOCALAPPDATA", local.string())
        .set("VASK_FAKE_CLIENT_SESSION", R"({"jobId":"fake-job","universeId":4411,"userId":55,"serverIp":"127.0.0.2"})");
    auto const exe = test::install_fake_client(local, "version-1");
    auto const started = platform::system_process_starter().start(
        { exe, exe.parent_path(), "roblox://experiences/start?placeId=920", platform::PriorityClass::Normal });
    ASSERT_TRUE(started);
    auto const record = test::wait_for_record(exe.parent_path() / "fake-client-record.json");
    ASSERT_TRUE(record);
    // Only the first scan writes the history file at once (later changes wait minutes to be
    // gathered), so it comes once the client has logged its joining, as on a busy machine it may not
    // have yet.
    auto const logged = [&] {
        std::error_code error;
        for (auto const& entry : std::filesystem::directory_iterator(client::log_folder(environment), error)) {
            if (test::read_file(entry.path()).find("fake-job") != std::string::npos)
                return true;
        }
        return false;
    };
    for (auto until = std::chrono::steady_clock::now() + 10s; !logged() && std::chrono::steady_clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    ASSERT_TRUE(logged());

    HistorySummary history;
    for (auto until = std::chrono::steady_clock::now() + 10s; history.recent.empty() && std::chrono::steady_clock::now() < until;) {
        history = library::scan_history(environment);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(history.recent.size(), 1u);
    EXPECT_EQ(history.recent[0].jobId, "fake-job");
    EXPECT_EQ(history.recent[0].placeId, 920u);
    EXPECT_EQ(history.recent[0].universeId, 4411u);
    EXPECT_EQ(history.recent[0].userId, 55u);
    EXPECT_EQ(history.newest_server, "127.0.0.2");
    EXPECT_TRUE(std::filesystem::exists(temp / "appdata" / "Vask" / "history.json"));

    // Stopped, the client logs its leaving: the same session, now with its end.
    ASSERT_TRUE(test::stop_process(record->pid));
    auto const ended = library::scan_history(environment);
    ASSERT_EQ(ended.recent.size(), 1u);
    EXPECT_EQ(ended.recent[0].start, history.recent[0].start);
    EXPECT_GE(ended.recent[0].end, ended.recent[0].start);
    library::flush_history();
    EXPECT_EQ(library::read_history_file(temp / "appdata" / "Vask" / "history.json"), ended.recent);
}

TEST_F(History, TheNewestServerIsTheLastThatNamesOne)
{
    auto const at = [](std::string ip) { return HistoryEntry { "job-" + ip, 1, 2, std::move(ip), 3, T, T + 1 }; };
    struct Case {
        std::vector<HistoryEntry> history;
        std::optional<std::string> server;
    };
    Case const cases[] = {
        { {}, std::nullopt },
        { { at(""), at("") }, std::nullopt },
        { { at("10.0.0.1"), at("10.0.0.2"), at("") }, "10.0.0.2" },
        { { at("10.0.0.1"), at("") }, "10.0.0.1" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.history.size());
        test::write_file(file, library::history_file_text(c.history));
        EXPECT_EQ(scan().newest_server, c.server);
    }
}

} // namespace
