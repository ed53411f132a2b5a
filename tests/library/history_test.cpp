#include "library/history.h"

#include "client_log.h"
#include "library/history_file.h"
#include "library/log_sessions.h"
#include "platform/process_start.h"
#include "support/env_guard.h"
#include "support/fake_client.h"
#include "support/fake_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace {

using library::HistoryEntry;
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

struct History : ::testing::Test {
    test::TempDir temp;
    std::filesystem::path const logs = temp / "Roblox" / "logs";
    std::filesystem::path const file = temp / "history.json";

    void write_log(std::string const& name, std::string const& text) { test::write_file(logs / name, text); }
    std::vector<HistoryEntry> scan() { return library::scan_history_in(logs, file); }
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

    auto const history = scan();
    std::vector<HistoryEntry> const expected { entry(earlier, T, T + 50), entry(later, T + 3600, T + 3700) };
    EXPECT_EQ(history, expected);
    EXPECT_EQ(library::read_history_file(file), expected);
    EXPECT_EQ(test::read_file(file), library::history_file_text(expected));
    EXPECT_TRUE(test::read_file(file).starts_with("[\n  {\n    \"jobId\": \"earlier\",\n    \"placeId\": 10,"));
}

TEST_F(History, LeavesTheFileAloneWhenNothingChanged)
{
    // Nothing at all: no list, no file.
    EXPECT_TRUE(scan().empty());
    EXPECT_FALSE(std::filesystem::exists(file));

    // A file out of order whose sessions the logs still show is returned as it stands.
    auto const one = session("one", 1), two = session("two", 2);
    std::vector<HistoryEntry> const stored { entry(two, T + 100, T + 200), entry(one, T, T + 50) };
    test::write_file(file, library::history_file_text(stored));
    write_log("a_Player_1.log", client_log::session_log(one, T, T + 50));
    write_log("b_Player_2.log", client_log::session_log(two, T + 100, T + 200));
    auto const before = file_identity();
    EXPECT_EQ(scan(), stored);
    EXPECT_EQ(scan(), stored);
    EXPECT_EQ(file_identity(), before);
    EXPECT_EQ(library::read_history_file(file), stored);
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
    EXPECT_EQ(scan(), (std::vector { stored, other, stored }));
    EXPECT_EQ(file_identity(), before);

    // The log grew: the first copy is replaced whole, in place, and the list is sorted again.
    write_log("a_Player_1.log", client_log::session_log(played, T, T + 90));
    auto const grown = entry(played, T, T + 90);
    EXPECT_EQ(scan(), (std::vector { other, grown, stored }));
    EXPECT_EQ(library::read_history_file(file), (std::vector { other, grown, stored }));

    // A new session of the same job is another entry.
    write_log("b_Player_2.log", client_log::session_log(played, T + 1000, T + 1060));
    EXPECT_EQ(scan().size(), 4u);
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
        { "a key given twice", R"([{"jobId":"old","end":1,"end":2}])" },
        { "an unknown key given twice", R"([{"jobId":"old","note":1,"note":1}])" },
        { "an element that is not an object", R"([["old",1,2,"",3,4,5]])" },
        { "an object at the top", R"({"jobId":"old"})" },
        { "text after the array", R"([{"jobId":"old"}] x)" },
        { "broken UTF-8", "[{\"jobId\":\"old\xff\"}]" },
        { "nothing", "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(file, c.content);
        EXPECT_EQ(scan(), only_logs);
        EXPECT_EQ(library::read_history_file(file), only_logs);
    }

    // Missing keys take their defaults and unknown ones are skipped: such a file is kept.
    test::write_file(file, R"([{"jobId":"old","start":-5,"note":[1,{"x":2}]}])");
    HistoryEntry old;
    old.jobId = "old";
    old.start = -5;
    EXPECT_EQ(scan(), (std::vector { old, only_logs.front() }));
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

    auto const history = scan();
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
    EXPECT_EQ(scanned.get(), std::vector { entry(played, T, T + 60) });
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

    std::vector<HistoryEntry> history;
    for (auto until = std::chrono::steady_clock::now() + 10s; history.empty() && std::chrono::steady_clock::now() < until;) {
        history = library::scan_history(environment);
        std::this_thread::sleep_for(20ms);
    }
    ASSERT_EQ(history.size(), 1u);
    EXPECT_EQ(history[0].jobId, "fake-job");
    EXPECT_EQ(history[0].placeId, 920u);
    EXPECT_EQ(history[0].universeId, 4411u);
    EXPECT_EQ(history[0].userId, 55u);
    EXPECT_EQ(history[0].serverIp, "127.0.0.2");
    EXPECT_TRUE(std::filesystem::exists(temp / "appdata" / "Vask" / "history.json"));

    // Stopped, the client logs its leaving: the same session, now with its end.
    ASSERT_TRUE(test::stop_process(record->pid));
    auto const ended = library::scan_history(environment);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].start, history[0].start);
    EXPECT_GE(ended[0].end, ended[0].start);
    EXPECT_EQ(library::read_history_file(temp / "appdata" / "Vask" / "history.json"), ended);
}

} // namespace
