#include "support/fake_client.h"
#include "support/kill_steps.h"
#include "support/raw_zip.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>

namespace {

namespace fs = std::filesystem;

struct Step {
    std::string call;
    std::string path;
    std::string to; // of a move
};

// The steps a run took (tools/kill_at_step.cpp), in the order it took them.
std::map<long, Step> read_steps(fs::path const& log)
{
    std::map<long, Step> steps;
    std::ifstream file(log);
    std::string line;
    while (std::getline(file, line)) {
        auto const first = line.find(' ');
        auto const second = line.find(' ', first + 1);
        if (first == std::string::npos || second == std::string::npos)
            continue;
        Step step { line.substr(first + 1, second - first - 1), line.substr(second + 1), {} };
        if (auto const tab = step.path.find('\t'); tab != std::string::npos) {
            step.to = step.path.substr(tab + 1);
            step.path.resize(tab);
        }
        steps.emplace(std::stol(line.substr(0, first)), std::move(step));
    }
    return steps;
}

bool is_below(std::string const& path, std::string const& folder)
{
    return path.starts_with(folder + "/");
}

// A change's journal tells the next start to make its moves: everything the moves bring in must
// be on the disk before the journal is, and the journal before the first move. Watched step by step
// as a pack import makes its change (a new mod folder of several files and folders).
TEST(FileChangeFlush, TheJournalIsFlushedOnlyAfterEveryStagedFileAndBeforeAnyMove)
{
    test::TempDir run;
    (void)test::install_fake_client(run / "Local", "version-1");
    auto const pack = run / "Retro.zip";
    {
        std::ofstream(pack, std::ios::binary)
            << test::build_raw_zip({ test::raw_file("Retro/content/textures/a.png", "a"),
                   test::raw_file("Retro/content/textures/sky/b.png", "b"),
                   test::raw_file("Retro/content/sounds/s.ogg", "s") });
    }
    auto const log = run / "steps.log";
    auto const imported = test::run_change({ "pack-import", pack.string() }, 0, run.path(), {}, log);
    ASSERT_EQ(imported.exit_code, 0);
    auto const steps = read_steps(log);
    ASSERT_FALSE(steps.empty());

    // The change's working folder is the one its journal was written in.
    std::string folder;
    long journal_made = 0;
    for (auto const& [number, step] : steps) {
        if (step.call == "create" && step.path.ends_with("/journal.json")
            && step.path.find("/change-") != std::string::npos) {
            folder = fs::path(step.path).parent_path().string();
            journal_made = number;
            break;
        }
    }
    ASSERT_FALSE(folder.empty()) << "no journal was written";

    // What the working folder holds when the journal is written: every file and folder made in it
    // (or moved into it) and not removed again.
    std::set<std::string> staged { folder };
    for (auto const& [number, step] : steps) {
        if (number >= journal_made)
            break;
        if ((step.call == "create" || step.call == "mkdir") && is_below(step.path, folder))
            staged.insert(step.path);
        else if (step.call == "unlink")
            staged.erase(step.path);
        else if (step.call == "rename") {
            staged.erase(step.path);
            if (is_below(step.to, folder))
                staged.insert(step.to);
        }
    }
    ASSERT_GT(staged.size(), 6u) << "the change staged less than a mod folder";

    long journal_flushed = 0;
    long folder_flushed = 0;
    long first_move = 0;
    for (auto const& [number, step] : steps) {
        if (number > journal_made && step.call == "fsync" && step.path == folder + "/journal.json" && !journal_flushed)
            journal_flushed = number;
        else if (journal_flushed && step.call == "fsync" && step.path == folder && !folder_flushed)
            folder_flushed = number;
        else if (step.call == "rename" && is_below(step.path, folder) && !is_below(step.to, folder) && !first_move)
            first_move = number;
    }
    ASSERT_GT(journal_flushed, 0) << "the journal was never flushed";
    for (auto const& path : staged) {
        SCOPED_TRACE(path);
        bool flushed = false;
        for (auto const& [number, step] : steps) {
            if (number >= journal_made)
                break;
            flushed = flushed || (step.call == "fsync" && step.path == path);
        }
        EXPECT_TRUE(flushed) << "not flushed before the journal";
    }
    // The journal's own name reaches the disk too before anything moves.
    EXPECT_GT(folder_flushed, journal_flushed);
    EXPECT_GT(first_move, folder_flushed);
}

} // namespace
