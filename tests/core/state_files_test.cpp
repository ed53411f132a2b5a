/*
 * Checks how state files are read, replaced and kept aside when damaged, on a real file system
 * through POSIX calls. Most tests plant something in a record's place under the Vask folder, such
 * as broken JSON, a FIFO, a link or a folder, then save or load and inspect what the folder holds.
 * A replacement goes through a numbered .tmp sibling that is moved over the target, so many tests
 * end by looking for leftovers. Damaged content is expected under the record's name plus
 * .unreadable, with a number added for further ones. The last test repeats one save with each of
 * its steps failing in turn.
 */
#include "core/data_folder.h"
#include "core/record_lock.h"
#include "core/records.h"
#include "core/state_files.h"
#include "platform/regular_file.h"
#include "support/env_guard.h"
#include "support/file_size_limit.h"
#include "support/kill_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <functional>
#include <future>
#include <map>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace core;

namespace {

class DataFolder : public ::testing::Test {
protected:
    test::TempDir dir;
    test::EnvGuard env;
    void SetUp() override { env.set("APPDATA", dir.path().string()); }
    // Builds a path and creates nothing, unlike data_dir(), which makes the folder. An empty name
    // gives the Vask folder itself with a trailing separator.
    std::filesystem::path data(std::string_view name) const { return dir / "Vask" / name; }
};

std::vector<std::string> leftover_temporaries(std::filesystem::path const& folder)
{
    std::vector<std::string> names;
    for (auto const& entry : std::filesystem::directory_iterator(folder)) {
        // extension() is the part from the last dot, so settings.4120-7.tmp is listed and
        // settings.json.unreadable is not. Subfolders are not searched, and a missing folder
        // throws, which fails the test.
        if (entry.path().extension() == ".tmp")
            names.push_back(entry.path().filename().string());
    }
    return names;
}

TEST(TempSibling, ReplacesTheExtension)
{
    // The process id and the sequence number take the place of the last extension, so a.b.json
    // becomes a.b.2-3.tmp; a name without an extension has them appended. No file is touched here.
    EXPECT_EQ(temp_sibling_path("/d/settings.json", 4120, 7), std::filesystem::path("/d/settings.4120-7.tmp"));
    EXPECT_EQ(temp_sibling_path("/d/cloud-undo.json", 1, 0), std::filesystem::path("/d/cloud-undo.1-0.tmp"));
    EXPECT_EQ(temp_sibling_path("/d/plain", 9, 18446744073709551615ull),
        std::filesystem::path("/d/plain.9-18446744073709551615.tmp"));
    EXPECT_EQ(temp_sibling_path("/d/a.b.json", 2, 3), std::filesystem::path("/d/a.b.2-3.tmp"));
}

TEST_F(DataFolder, IsCreatedUnderAppDataAndComesBackAfterRemoval)
{
    EXPECT_EQ(data_dir(), dir / "Vask");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "Vask"));
    // With the folder gone, a load has to answer with the defaults instead of failing, and the
    // save after it must find or make the folder again.
    std::filesystem::remove_all(dir / "Vask");
    EXPECT_EQ(load_settings(), default_settings());
    Settings settings;
    settings.accent = "#000000";
    ASSERT_TRUE(save_settings(settings));
    EXPECT_EQ(load_settings(), settings);
}

// A plain TEST, because the DataFolder fixture would set APPDATA and hide the fallback to
// XDG_DATA_HOME.
TEST(DataFolderDefault, FollowsThePlatformDataFolderWithoutAppData)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.unset("APPDATA").set("XDG_DATA_HOME", (dir / "share").string());
    EXPECT_EQ(data_dir(), dir / "share" / "Vask");
    EXPECT_TRUE(std::filesystem::is_directory(dir / "share" / "Vask"));
}

TEST_F(DataFolder, WritesOneJsonStringExactly)
{
    ASSERT_TRUE(write_data_json("seen-version.json", "0.2.0"));
    EXPECT_EQ(test::read_file(data("seen-version.json")), "\"0.2.0\"");
    // The space after \x1F matters: a hex escape takes every hex digit that follows, and the c, a
    // and f of the next word would all be swallowed.
    std::string const tricky = "quote \" back \\ line\nend\x1F caf\xC3\xA9";
    ASSERT_TRUE(write_data_json("cloud-undo.json", tricky));
    EXPECT_EQ(test::read_file(data("cloud-undo.json")), "\"quote \\\" back \\\\ line\\nend\\u001f caf\xC3\xA9\"");
    EXPECT_EQ(read_data_string("cloud-undo.json"), tricky);
    EXPECT_TRUE(leftover_temporaries(dir / "Vask").empty());
}

TEST_F(DataFolder, ReadsOnlyASingleString)
{
    struct Case {
        char const* name;
        std::optional<std::string> body;
        std::string expected;
    };
    Case const cases[] = {
        { "missing", std::nullopt, "" },
        { "empty", "", "" },
        { "number", "5", "" },
        { "null", "null", "" },
        { "two strings", "\"a\" \"b\"", "" },
        { "byte-order mark", "\xEF\xBB\xBF\"a\"", "" },
        { "white space around", " \r\n\t\"0.2.0\"\n\n ", "0.2.0" },
        { "escapes", R"("a\u00e9\n")", "a\xC3\xA9\n" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data("seen-version.json"));
        if (c.body)
            test::write_file(data("seen-version.json"), *c.body);
        EXPECT_EQ(read_data_string("seen-version.json"), c.expected);
    }
}

TEST_F(DataFolder, EveryWriteTakesItsOwnNumberEvenWhenItFails)
{
    // The counter is shared by the whole process and other tests have moved it, so the test
    // compares with a starting value and not with zero.
    auto const before = TEMP_FILE_SEQ.load();
    ASSERT_TRUE(write_data_json("a.json", "x"));
    // The folder does not exist, so this write cannot even create its sibling, yet it uses up a
    // number: two successes and one failure add up to 3.
    auto failed = replace_file(platform::tree_path_of(dir / "no-such-folder" / "b.json"), "{}", unchecked_file());
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "No such file or directory (os error 2)");
    ASSERT_TRUE(write_data_json("a.json", "y"));
    EXPECT_EQ(TEMP_FILE_SEQ.load(), before + 3);
}

TEST_F(DataFolder, AFailedMoveLeavesTheTargetAndRemovesTheSibling)
{
    // A folder in the place of a file whose content is not the program's to check (a client's
    // file) is not the program's to move aside either: the move over it fails after the sibling
    // was written.
    std::filesystem::create_directories(data("client.bin") / "inside");
    // Repeating the failure shows that one attempt leaves nothing behind that would change the
    // next one or pile up.
    for (int attempt = 0; attempt < 3; ++attempt) {
        auto result = replace_file(data_file("client.bin"), "bytes", unchecked_file());
        ASSERT_FALSE(result);
        // Linux refuses to rename a file over a directory with EISDIR, which is error 21.
        EXPECT_EQ(result.error(), "Is a directory (os error 21)");
    }
    EXPECT_TRUE(std::filesystem::is_directory(data("client.bin") / "inside"));
    EXPECT_TRUE(leftover_temporaries(dir / "Vask").empty());
}

TEST_F(DataFolder, AFailedWriteRemovesTheSibling)
{
    test::write_file(data("seen-version.json"), "\"0.1.0\"");
    // A file size limit makes the write itself fail half-way.
    auto const result = [] {
        // The new content is 7 bytes, the five characters and two quotes, so a limit of 4 cuts it
        // short. The limit object lives inside the lambda and is gone before the checks below run.
        test::FileSizeLimit full(4);
        return write_data_json("seen-version.json", "0.2.0");
    }();
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(), "File too large (os error 27)");
    EXPECT_TRUE(leftover_temporaries(dir / "Vask").empty());
    // The old content is still whole because the bytes went to the sibling and the move was not
    // reached.
    EXPECT_EQ(test::read_file(data("seen-version.json")), "\"0.1.0\"");
}

TEST_F(DataFolder, AFileThatCouldNotBeReadIsKeptOnceBeforeItIsReplaced)
{
    // Valid JSON that is refused for its size alone: 20 bytes, then the limit's worth of spaces,
    // then the closing brace, which makes it 21 bytes too long.
    std::string const oversized = "{\"accent\": \"#123456\"" + std::string(MAX_STATE_FILE_BYTES, ' ') + "}";
    struct Case {
        char const* name;
        std::string body;
    };
    Case const cases[] = {
        { "byte-order mark", "\xEF\xBB\xBF{\"favourites\": [1, 2]}" },
        { "truncated", "{\"favourites\": [1, 2" },
        { "a field of the wrong type", "{\"accent\": null, \"favourites\": [1, 2]}" },
        { "too large", oversized },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Frees the first .unreadable name for this row. With the previous row's copy still there,
        // the new content would be kept under a numbered name and the checks below would read the
        // old copy.
        std::filesystem::remove(data("settings.json.unreadable"));
        test::write_file(data("settings.json"), c.body);
        // Makes sure the loader itself rejects the body; otherwise the save below would rightly
        // keep no copy.
        ASSERT_EQ(load_settings(), default_settings());

        Settings changed;
        changed.accent = "#000000";
        ASSERT_TRUE(save_settings(changed));
        EXPECT_EQ(load_settings(), changed);
        EXPECT_EQ(test::read_file(data("settings.json.unreadable")), c.body);
        // The next save finds a file it can read: the kept copy stays as it is.
        changed.accent = "#111111";
        ASSERT_TRUE(save_settings(changed));
        EXPECT_EQ(test::read_file(data("settings.json.unreadable")), c.body);
        EXPECT_TRUE(leftover_temporaries(dir / "Vask").empty());
    }
}

TEST_F(DataFolder, AReadableFileIsReplacedWithoutACopy)
{
    // Covers both kinds of state file, a record and a single string, each saved twice over content
    // that can be read.
    Settings first;
    first.favourites = { 7 };
    ASSERT_TRUE(save_settings(first));
    ASSERT_TRUE(save_settings(default_settings()));
    ASSERT_TRUE(write_data_json("seen-version.json", "0.1.0"));
    ASSERT_TRUE(write_data_json("seen-version.json", "0.2.0"));
    for (auto const& entry : std::filesystem::directory_iterator(dir / "Vask"))
        EXPECT_NE(entry.path().extension(), ".unreadable") << entry.path();
}

TEST_F(DataFolder, EveryStateFileKeepsWhatIsNotJson)
{
    // The closing quote is missing, so the text is not JSON. Files holding a single string follow
    // the same keep-aside rule as the records.
    test::write_file(data("seen-version.json"), "\"0.1");
    ASSERT_TRUE(write_data_json("seen-version.json", "0.2.0"));
    EXPECT_EQ(test::read_file(data("seen-version.json.unreadable")), "\"0.1");
    EXPECT_EQ(read_data_string("seen-version.json"), "0.2.0");
}

TEST_F(DataFolder, StateFilesHaveASizeLimit)
{
    // The string "a" takes 3 bytes, so the padding brings the file to exactly the limit. Trailing
    // spaces are legal JSON, which leaves the size as the one thing that changes when another is
    // added below.
    std::string const at_limit = "\"a\"" + std::string(MAX_STATE_FILE_BYTES - 3, ' ');
    test::write_file(data("limit.json"), at_limit);
    RecordRule const rule { "A record", MAX_STATE_FILE_BYTES, {} };
    auto read = read_record_file(data_file("limit.json"), rule);
    // The result has two layers, success or an error and then an optional body, and both must hold
    // before the size can be taken.
    ASSERT_TRUE(read && *read);
    EXPECT_EQ((*read)->size(), MAX_STATE_FILE_BYTES);
    test::write_file(data("limit.json"), at_limit + " ");
    EXPECT_EQ(read_data_string("limit.json"), "");
    auto refused = read_record_file(data_file("limit.json"), rule);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "File too large: a state file holds at most 4 MB");
}

TEST_F(DataFolder, ReadingAPipeInAStateFilesPlaceNeverWaits)
{
    // data_dir() is used in place of data() because mkfifo needs the folder to exist already.
    ASSERT_EQ(::mkfifo((data_dir() / "settings.json").c_str(), 0600), 0);
    // An ordinary read-only open of a FIFO blocks until some process opens it for writing. Loading
    // on another thread lets the test notice that instead of hanging.
    auto loading = std::async(std::launch::async, [] { return load_settings(); });
    // The destructor of a future from std::async waits for its task, so a stuck reader would block
    // even the failing return. Opening the write end and closing it again lets that reader reach
    // end of file.
    if (loading.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        // Let the stuck reader go before failing.
        int const writer = ::open(data("settings.json").c_str(), O_WRONLY | O_NONBLOCK);
        ::close(writer);
        FAIL() << "reading a FIFO waited for a writer";
    }
    EXPECT_EQ(loading.get(), default_settings());
    auto refused = read_record_file(data_file("settings.json"), settings_record());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Not a regular file");
    // Whatever stands in a record's place goes aside as it is, never opened.
    ASSERT_TRUE(save_settings(default_settings()));
    // symlink_status looks at the entry without opening it. The type proves that the FIFO itself
    // was moved and not copied.
    EXPECT_EQ(std::filesystem::symlink_status(data("settings.json.unreadable")).type(), std::filesystem::file_type::fifo);
    EXPECT_EQ(load_settings(), default_settings());
}

// Whatever sits under the names the next temporaries would take (a link to a file elsewhere, a
// second name of one, anything) is passed over, never written through, and stays as it is.
TEST_F(DataFolder, ALinkAtTheNextTemporaryNameIsPassedOver)
{
    auto const outside = dir / "outside.txt";
    auto const shared = dir / "shared.txt";
    std::filesystem::create_directories(data(""));
    test::write_file(outside, "keep me");
    test::write_file(shared, "keep me too");
    // Predicts the names the save will try. That works because the save runs in this process, with
    // the same process id and counter, and nothing else takes numbers in between.
    auto const next = TEMP_FILE_SEQ.load();
    auto const name = [](std::uint64_t n) { return temp_sibling_path("settings.json", ::getpid(), n); };
    // Six consecutive numbers cover each remainder of 3 twice, so each kind of obstacle is met two
    // times. The link to missing.txt catches a create that follows links, since that would bring
    // the file into being. The save has to get past all six names.
    for (std::uint64_t n = next; n < next + 6; ++n) {
        if (n % 3 == 0)
            std::filesystem::create_symlink(outside, data(name(n).string()));
        else if (n % 3 == 1)
            std::filesystem::create_hard_link(shared, data(name(n).string()));
        else
            std::filesystem::create_symlink(dir / "missing.txt", data(name(n).string()));
    }
    Settings settings;
    settings.accent = "#123456";
    ASSERT_TRUE(save_settings(settings));
    EXPECT_EQ(load_settings(), settings);
    EXPECT_EQ(test::read_file(outside), "keep me");
    EXPECT_EQ(test::read_file(shared), "keep me too");
    EXPECT_FALSE(std::filesystem::exists(dir / "missing.txt"));
    // exists() on a plain path follows links and would call the dangling ones missing, so the
    // entry's own status is asked for.
    for (std::uint64_t n = next; n < next + 6; ++n)
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(data(name(n).string())))) << n;
}

TEST(ReadTreeFile, ReadsUpToTheLimitAndRefusesLargerFilesWithTheirOwnCode)
{
    test::TempDir dir;
    test::write_file(dir / "f", std::string(70000, 'x'));
    test::write_file(dir / "empty", "");
    // The limit is inclusive: 70000 bytes pass with a limit of 70000, and an empty file passes
    // with a limit of 0.
    auto read = platform::read_tree_file({ dir.path(), "f" }, 70000);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 70000u);
    read = platform::read_tree_file({ dir.path(), "empty" }, 0);
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(read->size(), 0u);
    // One byte less must give an error and not a shortened result, and the code has to differ from
    // the one for a missing file.
    read = platform::read_tree_file({ dir.path(), "f" }, 69999);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), std::errc::file_too_large);
    read = platform::read_tree_file({ dir.path(), "missing" }, 10);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error(), std::errc::no_such_file_or_directory);
}

TEST_F(DataFolder, LockedLoadChangeSaveSequencesKeepEveryChange)
{
    constexpr int per_thread = 40;
    auto add_favourites = [](std::uint64_t first) {
        for (int i = 0; i < per_thread; ++i) {
            // The guard is held from before the load until after the save. Without it both threads
            // could load the same list, and the later save would drop the other thread's addition.
            auto guard = lock_record(SETTINGS_FILE);
            auto settings = load_settings();
            settings.favourites.push_back(first + static_cast<std::uint64_t>(i));
            ASSERT_TRUE(save_settings(settings));
        }
    };
    std::thread one(add_favourites, 1000);
    std::thread two(add_favourites, 2000);
    one.join();
    two.join();
    // Each thread adds 40 numbers from a range of its own, so 80 entries mean that no change was
    // lost.
    EXPECT_EQ(load_settings().favourites.size(), 2u * per_thread);
}

// Runs `work` in a child process under an ordinary user's ids when this one runs as root (root
// reads every file, which a player does not), and tells whether it returned true.
bool as_player(std::filesystem::path const& top, std::filesystem::path const& folder, std::function<bool()> const& work)
{
    // An ordinary user is already subject to file permissions, so the work can run in this
    // process.
    if (::geteuid() != 0)
        return work();
    constexpr uid_t NOBODY = 65534;
    // lchown changes a link itself and not the file it points to, which may lie outside the
    // folder.
    for (auto const& entry : std::filesystem::recursive_directory_iterator(folder)) {
        if (::lchown(entry.path().c_str(), NOBODY, NOBODY) != 0)
            return false;
    }
    // The recursive iterator lists what is inside the folder but not the folder itself, and the
    // player needs to own it to create and rename entries there.
    if (::chown(folder.c_str(), NOBODY, NOBODY) != 0)
        return false;
    // The folders above it, up to `top`, only need to be passed through.
    for (auto above = folder.parent_path(); above.string().starts_with(top.string()); above = above.parent_path())
        std::filesystem::permissions(above, std::filesystem::perms::others_exec, std::filesystem::perm_options::add);
    // The ids are dropped in a child because root cannot be regained afterwards, and the parent
    // still has to inspect the files.
    pid_t const child = ::fork();
    if (child == 0) {
        // The group goes first: once the user id is no longer root, changing the group would be
        // refused. _exit ends the child without running destructors, so it does not delete the
        // parent's temporary folder.
        if (::setgid(NOBODY) != 0 || ::setuid(NOBODY) != 0)
            ::_exit(2);
        ::_exit(work() ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    // A child that was killed by a signal, or that exited with 2 because it could not drop its
    // ids, counts as false.
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// Whatever stands in a record's place, however it came to be there, never blocks its saves: a
// link goes, and what is kept is the entry itself or a copy, never another name of a file elsewhere.
TEST_F(DataFolder, NothingInARecordsPlaceBlocksItsSaves)
{
    auto const outside = dir / "outside" / "theirs.json";
    auto const record = data("perf.json");
    auto const aside = data("perf.json.unreadable");
    std::string const damaged = "{\"flags\": ";
    struct Case {
        char const* name;
        std::function<void()> plant;
        // What is kept aside, or nothing.
        std::optional<std::string> kept;
    };
    // The target of the first link is relative and resolves in the link's own folder, which makes
    // it point at itself. The folder row has no kept text because it is recognised by name and
    // checked separately below.
    Case const cases[] = {
        { "a link to itself", [&] { std::filesystem::create_symlink("perf.json", record); }, std::nullopt },
        { "a link to a damaged file elsewhere", [&] { std::filesystem::create_symlink(outside, record); }, std::nullopt },
        { "a second name of a damaged file elsewhere", [&] { std::filesystem::create_hard_link(outside, record); }, damaged },
        { "a folder", [&] { test::write_file(record / "inside.txt", "mine"); }, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty folder. Removing the record also drops any second name of
        // the outside file, so its link count starts at 1 again.
        std::filesystem::remove_all(data(""));
        std::filesystem::create_directories(data(""));
        test::write_file(outside, damaged);
        c.plant();
        // The first save has to deal with the planted entry; the other two show that what it left
        // is an ordinary record.
        for (std::int32_t cap : { 30, 60, 90 }) {
            Perf perf;
            perf.fpsCap = cap;
            auto saved = save_perf(perf);
            ASSERT_TRUE(saved) << saved.error();
            EXPECT_EQ(load_perf().fpsCap, cap);
        }
        EXPECT_EQ(test::read_file(outside), damaged);
        // A count of 1 shows that neither the record nor the kept file is another name of the
        // outside file. Moving the hard link aside instead of copying it would leave 2.
        EXPECT_EQ(std::filesystem::hard_link_count(outside), 1u);
        // The link's own status is asked for, so a link to a regular file would not pass.
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(record)));
        if (c.kept) {
            ASSERT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(aside)));
            EXPECT_EQ(test::read_file(aside), *c.kept);
            EXPECT_EQ(std::filesystem::hard_link_count(aside), 1u);
        } else if (std::string(c.name) == "a folder") {
            // A folder is moved aside whole, with its content still inside.
            EXPECT_EQ(test::read_file(aside / "inside.txt"), "mine");
        } else {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
        }
        EXPECT_TRUE(leftover_temporaries(dir / "Vask").empty());
    }
}

// A record the player cannot read (left by another user, say) is no reason to refuse every save:
// it goes aside as it is, whole.
TEST_F(DataFolder, ARecordThePlayerCannotReadGoesAsideAsItIs)
{
    test::write_file(data("settings.json"), "{\"accent\": \"#ABCDEF\"}");
    // Mode 0 denies reading even to the owner, though not to root, which is why the save runs
    // through as_player. Moving the file aside needs write access to the folder, not to the file.
    ASSERT_EQ(::chmod(data("settings.json").c_str(), 0), 0);
    if (::geteuid() == 0) {
        ASSERT_EQ(::chown(data("settings.json").c_str(), 0, 0), 0);
    }
    auto const folder = data("");
    bool const saved = as_player(dir.path(), folder, [] {
        Settings settings;
        settings.accent = "#123456";
        // Saves over the unreadable record, loads the new one back, then saves again over a record
        // that can now be read. The first step that fails makes the result false.
        return save_settings(settings) && load_settings() == settings && save_settings(settings);
    });
    EXPECT_TRUE(saved);
    EXPECT_EQ(test::read_file(data("settings.json.unreadable")), "{\"accent\": \"#ABCDEF\"}");
    EXPECT_TRUE(leftover_temporaries(folder).empty());
}

// What was kept of one damaged record never stands in the way of keeping the next, nor of the
// save: a folder kept where a file's copy would go, a file kept where a folder would go, and a
// second damaged record after the first. Each is kept under a number of its own.
TEST_F(DataFolder, EveryUnreadableRecordIsKeptAndNoneBlocksTheSaves)
{
    struct Case {
        char const* name;
        char const* file;
        std::function<void()> plant;
        std::function<bool()> save;
        // What is kept beside the record afterwards, by name: a file's bytes, or "/" and what a
        // folder holds.
        std::map<std::string, std::string> kept;
    };
    // The first thing kept takes the plain .unreadable name and the next one gets -2, whichever of
    // them is a file and which a folder. Two rows call a save inside plant, so that the first
    // damage is already aside when the second is written.
    Case const cases[] = {
        { "a damaged settings.json after a folder was kept", "settings.json",
            [&] {
                test::write_file(data("settings.json.unreadable") / "inside", "mine");
                test::write_file(data("settings.json"), "{\"accent\": ");
            },
            [] { return save_settings(default_settings()).has_value(); },
            { { "settings.json.unreadable", "/inside:mine" }, { "settings.json.unreadable-2", "{\"accent\": " } } },
        { "a folder at overlay.json after a file was kept", "overlay.json",
            [&] {
                test::write_file(data("overlay.json.unreadable"), "{\"hotkey\": 5}");
                test::write_file(data("overlay.json") / "inside", "mine");
            },
            [] { return save_overlay(default_overlay()).has_value(); },
            { { "overlay.json.unreadable", "{\"hotkey\": 5}" }, { "overlay.json.unreadable-2", "/inside:mine" } } },
        { "a second damaged perf.json", "perf.json",
            [&] {
                test::write_file(data("perf.json"), "{\"flags\": ");
                ASSERT_TRUE(save_perf({}));
                test::write_file(data("perf.json"), "{\"potato\": 1}");
            },
            [] { return save_perf({}).has_value(); },
            { { "perf.json.unreadable", "{\"flags\": " }, { "perf.json.unreadable-2", "{\"potato\": 1}" } } },
        // One copy per damaged content: the same damage again is kept already.
        { "the same damaged settings.json again", "settings.json",
            [&] {
                test::write_file(data("settings.json"), "{\"accent\": ");
                ASSERT_TRUE(save_settings(default_settings()));
                test::write_file(data("settings.json"), "{\"accent\": ");
            },
            [] { return save_settings(default_settings()).has_value(); },
            { { "settings.json.unreadable", "{\"accent\": " } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data(""));
        std::filesystem::create_directories(data(""));
        c.plant();
        // The second save finds the record written by the first and must not add to what is kept.
        for (int save = 0; save < 2; ++save)
            EXPECT_TRUE(c.save());
        std::map<std::string, std::string> kept;
        // Every entry except the record goes into the map, so a forgotten temporary or a surplus
        // copy breaks the comparison just as a missing one does.
        for (auto const& entry : std::filesystem::directory_iterator(data(""))) {
            auto const name = entry.path().filename().string();
            if (name == c.file) {
                EXPECT_TRUE(entry.is_regular_file());
            } else if (entry.is_directory()) {
                // The planted folders hold one file named inside; the leading slash keeps a
                // folder's entry from matching that of a file with the same bytes.
                kept[name] = "/inside:" + test::read_file(entry.path() / "inside");
            } else {
                kept[name] = test::read_file(entry.path());
            }
        }
        EXPECT_EQ(kept, c.kept);
    }
}

// A record that must stay where it is until the player chooses keeps one copy of each damaged
// content it has had, however often it is refused.
TEST_F(DataFolder, EachDamagedContentOfARecordThatStaysIsCopiedOnce)
{
    auto const place = data_file("session.json");
    // The first two contents are equal and share one copy; the third differs and gets -2. Nothing
    // is saved over session.json here, so the damaged file stays in its place throughout.
    for (char const* damaged : { "{\"a\": ", "{\"a\": ", "{\"b\": " }) {
        test::write_file(data("session.json"), damaged);
        auto const kept = keep_copy_if_unreadable(place, settings_record());
        ASSERT_TRUE(kept && *kept);
        // The returned place must hold the content just refused, also in the second round, where
        // the copy existed already.
        EXPECT_EQ(test::read_file((*kept)->full()), damaged);
    }
    EXPECT_EQ(test::read_file(data("session.json.unreadable")), "{\"a\": ");
    EXPECT_EQ(test::read_file(data("session.json.unreadable-2")), "{\"b\": ");
    EXPECT_FALSE(std::filesystem::exists(data("session.json.unreadable-3")));
}

// A save with each of its file-system steps in turn failing, as on a failing disk: reported as
// done only when it is, never when a flush failed (also after the move, although the new record
// is in place then), and never losing the damaged record it replaces, which stays in its place or
// is kept beside it.
TEST(SaveFaults, AFailureAtAnyStepIsReportedAndLosesNothing)
{
    std::string const damaged = "{\"accent\": ";
    for (bool second_name : { false, true }) {
        SCOPED_TRACE(second_name ? "a damaged record with a name elsewhere too" : "a damaged record");
        test::TempDir runs;
        // Builds a separate home for one run. With second_name the bytes live in elsewhere.json
        // and the record is a hard link to it, so any write in place would show up there.
        auto const prepare = [&](std::filesystem::path const& home) {
            auto const record = home / "AppData" / "Vask" / "settings.json";
            std::filesystem::create_directories(record.parent_path());
            test::write_file(second_name ? home / "elsewhere.json" : record, damaged);
            if (second_name)
                std::filesystem::create_hard_link(home / "elsewhere.json", record);
        };
        prepare(runs / "0");
        // This run has no failing step and serves to count them; its total bounds the loop below.
        auto const whole = test::run_change({ "save-settings", "#123456" }, 0, runs / "0", { 0, 0, true });
        ASSERT_EQ(whole.exit_code, 0);
        ASSERT_TRUE(whole.steps);
        // Steps count from 1, since 0 stood for no failure above. Each step has its own home, so
        // no run meets the leftovers of another.
        for (long step = 1; step <= *whole.steps; ++step) {
            auto const home = runs / std::to_string(step);
            prepare(home);
            auto const run = test::run_change({ "save-settings", "#123456" }, 0, home, { step, EIO, true });
            SCOPED_TRACE(
                "step " + std::to_string(step) + " of " + std::to_string(*whole.steps) + " failed: " + run.failed_call);
            // An empty name would mean that no call was made to fail, and the checks below would
            // prove nothing about this step.
            ASSERT_FALSE(run.failed_call.empty());
            test::EnvGuard env;
            env.set("APPDATA", (home / "AppData").string());
            auto const data = home / "AppData" / "Vask";
            // Judged from what is on disk and not from the exit code. A damaged record loads as
            // the defaults, whose accent differs from #123456.
            bool const saved = load_settings().accent == "#123456";
            if (run.exit_code == 0) {
                // A folder that could not be looked into only means its record is kept aside.
                EXPECT_TRUE(saved);
                // A failed flush must not be reported as success, even with the new record in
                // place.
                EXPECT_NE(run.failed_call, "fsync");
            } else {
                EXPECT_EQ(run.exit_code, 1);
                // A reported failure has two permitted outcomes. If the move had already happened,
                // the message must speak of the flush; otherwise the damaged record must still be
                // in its place, byte for byte.
                if (saved) {
                    EXPECT_EQ(run.message,
                        "Couldn't make sure settings.json reached the disk: Input/output error (os error 5)");
                } else {
                    EXPECT_EQ(test::read_file(data / "settings.json"), damaged);
                }
            }
            int kept = 0;
            for (auto const& entry : std::filesystem::directory_iterator(data)) {
                auto const name = entry.path().filename().string();
                if ((name == "settings.json" || name.starts_with("settings.json.unreadable"))
                    && test::read_file(entry.path()) == damaged)
                    ++kept;
            }
            // At least one and not exactly one, because a failure between making the copy and the
            // move leaves the damaged bytes under both names.
            EXPECT_GE(kept, 1);
            // Comparing with an empty list, instead of asking whether it is empty, makes a failure
            // print the names left behind.
            EXPECT_EQ(leftover_temporaries(data), std::vector<std::string> {});
            if (second_name) {
                EXPECT_EQ(test::read_file(home / "elsewhere.json"), damaged);
            }
            // EXPECT checks do not end the test, so this stops at the first step that fails and
            // keeps its report from being buried under later ones.
            if (HasFailure())
                return;
        }
    }
}

} // namespace
