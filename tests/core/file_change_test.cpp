#include "core/data_folder.h"
#include "core/file_change.h"
#include "core/state_files.h"

#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <map>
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
    std::map<std::string, std::string> files() const
    {
        std::map<std::string, std::string> found;
        for (auto const& entry : fs::recursive_directory_iterator(data)) {
            auto const name = entry.path().lexically_relative(data).generic_string();
            found[name] = entry.is_directory() ? "/" : test::read_file(entry.path());
        }
        return found;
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
                return platform::rename_in_tree(root, from, to);
            });
            ASSERT_TRUE(change);
            prepare(*change);
            auto const committed = change->commit();
            ASSERT_FALSE(committed);
            EXPECT_EQ(committed.error(), "Input/output error (os error 5)");
        }
        EXPECT_EQ(files(), before);
    }
}

// A process killed after its journal reached the disk has its change finished by the next start,
// each move made once; killed before, its change goes. A change a live process holds is left alone.
TEST_F(FileChange, AStartFinishesWhatAKilledProcessCommittedAndDropsWhatItDidNot)
{
    auto const before = files();
    for (int moved : { 0, 1, 3, 5 }) {
        SCOPED_TRACE(moved);
        pid_t const child = ::fork();
        if (child == 0) {
            int moves = 0;
            auto change = core::FileChange::begin([&](fs::path const& root, fs::path const& from, fs::path const& to) {
                if (moves++ == moved)
                    ::_exit(0); // killed, with nothing put back
                return platform::rename_in_tree(root, from, to);
            });
            prepare(*change);
            (void)change->commit();
            ::_exit(1);
        }
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        core::finish_cut_off_changes();
        EXPECT_EQ(files(), after);
        // Back as it was for the next round.
        test::write_file(data / "a.json", "{old a}");
        test::write_file(data / "b.json", "{old b}");
        fs::rename(data / "kept" / "folder", data / "folder");
        test::write_file(data / "gone.txt", "to go");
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

} // namespace
