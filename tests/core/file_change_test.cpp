#include "core/data_folder.h"
#include "core/file_change.h"
#include "core/state_files.h"

#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/kill_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

class FileChange : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    fs::path const data = temp / "AppData" / "Vask";
    core::RecordRule const rule { "A record", core::MAX_STATE_FILE_BYTES, [](std::string_view bytes) { return bytes.starts_with("{"); } };

    void SetUp() override
    {
        env.set("APPDATA", (temp / "AppData").string());
        test::write_file(data / "a.json", "{old a}");
        test::write_file(data / "b.json", "{old b}");
        test::write_file(data / "folder" / "inside.txt", "old folder");
        test::write_file(data / "gone.txt", "to go");
        fs::create_directories(data / "kept");
    }

    // Every file below the data folder with its bytes, and every folder.
    std::map<std::string, std::string> files(fs::path const& folder) const
    {
        std::map<std::string, std::string> found;
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            auto const name = entry.path().lexically_relative(folder).generic_string();
            found[name] = entry.is_directory() ? "/" : test::read_file(entry.path());
        }
        return found;
    }
    std::map<std::string, std::string> files() const { return files(data); }

    // The working folders of changes in the data folder (the fixture's, or `folder`).
    std::vector<fs::path> changes(fs::path const& folder) const
    {
        std::vector<fs::path> found;
        for (auto const& entry : fs::directory_iterator(folder)) {
            if (entry.path().filename().string().starts_with("change-"))
                found.push_back(entry.path());
        }
        return found;
    }
    std::vector<fs::path> changes() const { return changes(data); }

    // Whether every file the change replaces or moves is still somewhere below the data folder (the
    // fixture's, or `folder`).
    void expect_nothing_lost(fs::path const& folder) const
    {
        std::multiset<std::string> held;
        for (auto const& [name, bytes] : files(folder))
            held.insert(bytes);
        for (char const* bytes : { "{old a}", "{old b}", "old folder", "to go" })
            EXPECT_TRUE(held.contains(bytes)) << bytes;
    }
    void expect_nothing_lost() const { expect_nothing_lost(data); }

    // Makes the change in a child process that is killed just before its move number `moved`
    // (from 0), as a power cut or the system would.
    void commit_killed_at(int moved)
    {
        pid_t const child = ::fork();
        if (child == 0) {
            int moves = 0;
            auto change = core::FileChange::begin([&](fs::path const& root, fs::path const& from, fs::path const& to) {
                if (moves++ == moved)
                    ::_exit(0); // killed, with nothing put back
                return platform::move_to_free_name(root, from, to);
            });
            prepare(*change);
            (void)change->commit();
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    // Puts the data folder back as the fixture made it.
    void restore()
    {
        fs::remove_all(data);
        SetUp();
    }

    // The change every test makes: two records replaced, a folder moved, a file removed.
    void prepare(core::FileChange& change)
    {
        ASSERT_TRUE(change.replace(core::data_file("a.json"), "{new a}", rule));
        ASSERT_TRUE(change.replace(core::data_file("b.json"), "{new b}", rule));
        change.move(core::data_file("folder"), core::data_tree_path(data / "kept" / "folder"));
        change.remove(core::data_file("gone.txt"));
    }

    std::map<std::string, std::string> const after {
        { "a.json", "{new a}" }, { "b.json", "{new b}" }, { "kept", "/" }, { "kept/folder", "/" },
        { "kept/folder/inside.txt", "old folder" },
    };
};

TEST_F(FileChange, IsMadeWholeAndLeavesNothingOfItself)
{
    {
        auto change = core::FileChange::begin();
        ASSERT_TRUE(change) << change.error();
        prepare(*change);
        ASSERT_TRUE(change->commit());
    }
    EXPECT_EQ(files(), after);
}

// A move that fails on the way puts back every move made before it: nothing is lost, and nothing
// is half done.
TEST_F(FileChange, AMoveThatFailsPutsBackWhatWasMoved)
{
    auto const before = files();
    for (int failing = 1; failing <= 6; ++failing) {
        SCOPED_TRACE(failing);
        int moves = 0;
        {
            auto change = core::FileChange::begin([&](fs::path const& root, fs::path const& from, fs::path const& to) {
                if (++moves == failing)
                    return std::expected<void, std::error_code>(std::unexpected(std::make_error_code(std::errc::io_error)));
                return platform::move_to_free_name(root, from, to);
            });
            ASSERT_TRUE(change);
            prepare(*change);
            auto const committed = change->commit();
            ASSERT_FALSE(committed);
            EXPECT_EQ(committed.error(), "Input/output error (os error 5)");
            EXPECT_EQ(change->kept(), core::FileChange::Kept::No);
        }
        EXPECT_EQ(files(), before);
    }
}

// A process killed after its journal reached the disk has its change finished by the next start,
// each move made once, wherever the data folder is seen then: in its place, or copied to another
// file system (other device and inode numbers, as a copied folder or a disk mounted under another
// number has). Killed before, its change goes. A change a live process holds is left alone.
TEST_F(FileChange, AStartFinishesWhatAKilledProcessCommittedAndDropsWhatItDidNot)
{
    auto const before = files();
    for (int moved = 0; moved < 8; ++moved) {
        SCOPED_TRACE(moved);
        commit_killed_at(moved);
        {
            test::HomeElsewhere elsewhere(temp.path());
            ASSERT_FALSE(elsewhere.path().empty());
            test::EnvGuard moved_env;
            moved_env.set("APPDATA", (elsewhere.path() / "AppData").string());
            EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
            EXPECT_EQ(files(elsewhere.path() / "AppData" / "Vask"), after);
        }
        EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
        EXPECT_EQ(files(), after);
        restore();
        ASSERT_EQ(files(), before);
    }

    // Killed while still writing what it brings in: nothing of it stays.
    pid_t const child = ::fork();
    if (child == 0) {
        auto change = core::FileChange::begin();
        prepare(*change);
        ::_exit(0);
    }
    ::waitpid(child, nullptr, 0);
    EXPECT_NE(files(), before);
    core::finish_cut_off_changes();
    EXPECT_EQ(files(), before);

    // A change of a live process stays as it is.
    auto change = core::FileChange::begin();
    ASSERT_TRUE(change);
    prepare(*change);
    auto const live = files();
    core::finish_cut_off_changes();
    EXPECT_EQ(files(), live);
}

// A mover that fails with EIO at the calls numbered in `failing` (from 1), and at every call from
// `failing_from` on.
core::Mover failing_mover(std::set<int> failing, int failing_from = 0)
{
    return [failing, failing_from, calls = std::make_shared<int>(0)](
               fs::path const& root, fs::path const& from, fs::path const& to) {
        int const call = ++*calls;
        if (failing.contains(call) || (failing_from > 0 && call >= failing_from))
            return std::expected<void, std::error_code>(std::unexpected(std::make_error_code(std::errc::io_error)));
        return platform::move_to_free_name(root, from, to);
    };
}

// Moves that fail for good while a change is made, or fail again while it is put back: nothing it
// displaced is lost, its folder stays with what could not be put back, and the next start makes the
// change whole or puts it back whole, as the message said.
TEST_F(FileChange, MovesThatFailWhileMakingOrPuttingBackLoseNothing)
{
    auto const before = files();
    for (int failing = 2; failing <= 8; ++failing) {
        SCOPED_TRACE(failing);
        struct Case {
            char const* name;
            core::Mover mover;
            // What the message says of the change, and where the next start takes it.
            char const* said;
            char const* until;
            core::FileChange::Kept kept;
            std::map<std::string, std::string> finished;
        };
        Case const cases[] = {
            { "failing for good", failing_mover({}, failing), "; it could not be undone (",
                " and finished at Vask's next start", core::FileChange::Kept::ToMake, after },
            // The failed move, the journal marked for going back, then the first move back.
            { "failing again on the way back", failing_mover({ failing, failing + 2 }),
                "; not all of what it had moved could be put back (", " and put back at Vask's next start",
                core::FileChange::Kept::ToPutBack, before },
        };
        for (auto const& c : cases) {
            SCOPED_TRACE(c.name);
            {
                auto change = core::FileChange::begin(c.mover);
                ASSERT_TRUE(change);
                prepare(*change);
                auto const committed = change->commit();
                ASSERT_FALSE(committed);
                EXPECT_TRUE(committed.error().starts_with("Input/output error (os error 5)" + std::string(c.said)))
                    << committed.error();
                EXPECT_TRUE(committed.error().ends_with(c.until)) << committed.error();
                EXPECT_EQ(change->kept(), c.kept);
            }
            EXPECT_EQ(changes().size(), 1u);
            expect_nothing_lost();
            EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
            EXPECT_EQ(files(), c.finished);
            restore();
        }
    }
}

// A start whose moves fail, once or for good, finishes nothing it cannot finish whole and removes
// nothing: the change stays for the next start, which makes it.
TEST_F(FileChange, AStartWhoseMovesFailKeepsTheChangeForTheNextStart)
{
    for (int moved = 1; moved < 8; ++moved) {
        SCOPED_TRACE(moved);
        commit_killed_at(moved);
        for (auto const& mover : { failing_mover({ 1 }), failing_mover({}, 1) }) {
            auto const problems = core::finish_cut_off_changes(mover);
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_EQ(problems[0],
                "An earlier change of Vask's files was left unfinished, and finishing it failed: the disk reported a "
                "read or write error. Check the disk and try again. Nothing of it was removed: it is kept in "
                    + changes().front().string() + ", and Vask tries again at its next start.");
            EXPECT_EQ(changes().size(), 1u);
            expect_nothing_lost();
        }
        EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
        EXPECT_EQ(files(), after);
        restore();
    }
}

// A start with each of its file-system steps in turn failing, as on a failing disk, after a change
// killed early (before its move `moved`) or late in its moves: it finishes the change whole or keeps
// all of it, and the next start makes it whole. Each a suite of its own, so that they run beside each
// other and beside the rest of the changes' tests: each start runs in a process of its own.
class FileChangeFaults : public FileChange {
protected:
    void start_with_each_step_failing(int moved)
    {
        commit_killed_at(moved);
        // Each start begins from a home of its own holding the data folder as the kill left it; a
        // few run at once, as each waits on the disk and on starting more than it computes.
        auto const killed = temp / "killed";
        fs::copy(temp / "AppData", killed, fs::copy_options::recursive);
        auto const home = [&](long step) { return temp / ("start-" + std::to_string(step)); };
        auto const data_of = [&](long step) { return home(step) / "AppData" / "Vask"; };
        auto const prepare = [&](long step) {
            fs::remove_all(home(step));
            fs::create_directories(home(step));
            fs::copy(killed, home(step) / "AppData", fs::copy_options::recursive);
        };
        prepare(0);
        auto const whole = test::run_change({ "start", "-" }, 0, home(0), { 0, 0, true });
        ASSERT_EQ(whole.exit_code, 0);
        ASSERT_TRUE(whole.steps);
        EXPECT_EQ(files(data_of(0)), after);
        constexpr long AT_ONCE = 4;
        for (long first = 1; first <= *whole.steps; first += AT_ONCE) {
            long const last = std::min(*whole.steps, first + AT_ONCE - 1);
            std::vector<std::future<test::StepRun>> running;
            for (long step = first; step <= last; ++step) {
                prepare(step);
                running.push_back(std::async(std::launch::async, [&, step] {
                    return test::run_change({ "start", "-" }, 0, home(step), { step, EIO, true });
                }));
            }
            for (long step = first; step <= last; ++step) {
                auto const run = running[static_cast<std::size_t>(step - first)].get();
                SCOPED_TRACE("step " + std::to_string(step) + " failed: " + run.failed_call);
                EXPECT_EQ(run.exit_code, 0);
                auto const data = data_of(step);
                if (!changes(data).empty()) {
                    EXPECT_EQ(changes(data).size(), 1u);
                    // Once the change stands whole, what it displaced goes with its folder, and a
                    // removal cut short leaves part of it: only a change not yet whole must hold all.
                    auto live = files(data);
                    std::erase_if(live, [](auto const& entry) { return entry.first.starts_with("change-"); });
                    if (live != after)
                        expect_nothing_lost(data);
                }
                test::EnvGuard there;
                there.set("APPDATA", (home(step) / "AppData").string());
                EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
                EXPECT_EQ(files(data), after);
                fs::remove_all(home(step));
            }
            if (HasFailure())
                return;
        }
    }
};
class FileChangeFaultsLate : public FileChangeFaults { };
class FileChangeCleanUp : public FileChange { };

TEST_F(FileChangeFaults, AStartWithAStepFailingFinishesAChangeKilledEarlyWholeOrKeepsIt)
{
    start_with_each_step_failing(1);
}

TEST_F(FileChangeFaultsLate, AStartWithAStepFailingFinishesAChangeKilledLateWholeOrKeepsIt)
{
    start_with_each_step_failing(5);
}

// A change made whole whose clean-up cannot remove what it replaced, on a disk that refuses those
// removals for good: made by the process that committed it or by a start that finished it, it keeps
// its list of moves until nothing it replaced is left, so the next start finds it made and only
// clears it up, saying nothing, never that it was cut off with something missing.
TEST_F(FileChangeCleanUp, WhatItReplacedThatCannotGoIsClearedByTheNextStartWithoutAWord)
{
    test::StepFault const removals_fail { 1, EIO, false, true, "unlink", "/taken-" };
    for (int moved : { 5, 7 }) {
        SCOPED_TRACE(moved);
        commit_killed_at(moved);
        auto const run = test::run_change({ "start", "-" }, 0, temp.path(), removals_fail);
        EXPECT_EQ(run.exit_code, 0);
        EXPECT_EQ(run.failed_call, "unlink");
        EXPECT_EQ(run.message, "");
        EXPECT_EQ(changes().size(), 1u);
        EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
        EXPECT_EQ(files(), after);
        restore();
    }
}

// What a start cannot tell apart is left exactly as it is: a journal that does not read, an entry
// taken from the data folder that the journal does not name, or a folder missing what the journal
// says it holds.
TEST_F(FileChange, AChangeItsJournalDoesNotAccountForIsLeftAsItIs)
{
    struct Case {
        char const* name;
        int moved;
        std::function<void(fs::path const& folder)> damage;
        char const* why;
    };
    Case const cases[] = {
        { "a journal cut short", 3,
            [](fs::path const& folder) { test::write_file(folder / "journal.json", R"({"moves": [)"); },
            "its list of moves can't be read" },
        { "no journal", 3, [](fs::path const& folder) { fs::remove(folder / "journal.json"); },
            "its list of moves can't be read" },
        { "an entry it does not name", 7,
            [](fs::path const& folder) { test::write_file(folder / "taken-99", "whose?"); },
            "it holds taken-99, which its list of moves does not account for" },
        { "an entry it took gone missing", 3, [](fs::path const& folder) { fs::remove(folder / "taken-4"); },
            "what is left of it does not fit its list of moves" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        commit_killed_at(c.moved);
        ASSERT_EQ(changes().size(), 1u);
        c.damage(changes().front());
        auto const found = files();
        auto const problems = core::finish_cut_off_changes();
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems[0],
            "An earlier change of Vask's files was left unfinished, and " + std::string(c.why)
                + ", so it is left as it is in " + changes().front().string()
                + ": whatever is missing from the data folder is in there. Move what you miss from there back into "
                + data.string() + ", then delete that folder.");
        if (c.moved < 7) {
            EXPECT_EQ(files(), found);
        }
        EXPECT_EQ(changes().size(), 1u);
        restore();
    }
}

// A change left by an earlier version names its entries by device and number: finished where they
// still match, left as it is where the data folder is seen under another device.
TEST_F(FileChange, AnEarlierVersionsChangeIsFinishedOnlyOnItsOwnDevice)
{
    for (std::uint64_t shift : { 0, 1 }) {
        SCOPED_TRACE(shift);
        auto const folder = data / ("change-1-" + std::to_string(test::gone_process_id()));
        test::write_file(folder / "new-1", "{new a}");
        std::string moves;
        for (auto const& [from, to] :
            { std::pair { data / "a.json", folder / "replaced-2" }, std::pair { folder / "new-1", data / "a.json" } }) {
            struct stat facts {};
            ASSERT_EQ(::lstat(from.c_str(), &facts), 0);
            moves += std::string(moves.empty() ? "" : ",") + R"({"from":")"
                + from.lexically_relative(data).generic_string() + R"(","to":")"
                + to.lexically_relative(data).generic_string() + R"(","device":)" + std::to_string(facts.st_dev + shift)
                + R"(,"number":)" + std::to_string(facts.st_ino) + "}";
        }
        test::write_file(folder / "journal.json", R"({"moves":[)" + moves + "]}");
        auto const problems = core::finish_cut_off_changes();
        if (shift == 0) {
            EXPECT_EQ(problems, std::vector<std::string> {});
            EXPECT_EQ(test::read_file(data / "a.json"), "{new a}");
            EXPECT_TRUE(changes().empty());
        } else {
            ASSERT_EQ(problems.size(), 1u);
            EXPECT_NE(problems[0].find("it was made where the data folder was on another disk"), std::string::npos);
            EXPECT_EQ(test::read_file(data / "a.json"), "{old a}");
            EXPECT_EQ(test::read_file(folder / "new-1"), "{new a}");
        }
        restore();
    }
}

} // namespace
