#include "mods/applied.h"
#include "mods/apply_engine.h"

#include "mods_fixture.h"
#include "support/child_process.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <thread>

namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

class ApplyLinks : public test::ModsFixture {
protected:
    fs::path const outside = temp / "outside";

    // Every file and link below a folder with its bytes (or where it points).
    static std::map<std::string, std::string> snapshot(fs::path const& folder)
    {
        std::map<std::string, std::string> files;
        if (!fs::exists(folder))
            return files;
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            auto const name = entry.path().lexically_relative(folder).string();
            if (entry.is_symlink())
                files[name] = "-> " + fs::read_symlink(entry.path()).string();
            else if (entry.is_regular_file())
                files[name] = read_file(entry.path());
            else
                files[name] = "/";
        }
        return files;
    }
};

// A player moved "backup" to a larger disk with a link, where other folders live too: backups are
// read and written there, and clean-up touches only the folder of the version the ledger knew,
// and in it only what the program made.
TEST_F(ApplyLinks, ALinkedBackupFolderServesBackupsAndKeepsAStrangersFolders)
{
    auto const disk = temp / "disk";
    write_file(disk / "Photos" / "holiday.jpg", "photo");
    write_file(disk / "version-unknown" / "content" / "sounds" / "ouch.ogg", "a stranger's");
    write_file(disk / "version-old" / "content" / "sounds" / "ouch.ogg", "old stock");
    write_file(disk / "version-old" / "notes.txt", "a note put beside our backups");
    write_file(disk / "version-old" / "Content" / "Upper.png", "not a name the program gives");
    fs::create_directories(data);
    fs::create_directory_symlink(disk, data / "backup");
    write_file(data / "applied.json", R"({"version":"version-old","files":{}})");
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });

    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
    EXPECT_EQ(read_file(disk / "version-1" / "content" / "sounds" / "ouch.ogg"), "stock ouch");
    EXPECT_EQ(read_file(disk / "Photos" / "holiday.jpg"), "photo");
    EXPECT_EQ(read_file(disk / "version-unknown" / "content" / "sounds" / "ouch.ogg"), "a stranger's");
    EXPECT_FALSE(fs::exists(disk / "version-old" / "content"));
    EXPECT_EQ(read_file(disk / "version-old" / "notes.txt"), "a note put beside our backups");
    EXPECT_EQ(read_file(disk / "version-old" / "Content" / "Upper.png"), "not a name the program gives");

    set_enabled("sound-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    expect_stock_client();
}

// In a backup folder of its own the program removes the other versions' backups, but what it
// never made there stays, and a link inside is never followed.
TEST_F(ApplyLinks, OldBackupsGoWithoutWhatTheProgramNeverMadeThere)
{
    write_file(outside / "content" / "sounds" / "ouch.ogg", "elsewhere");
    write_file(data / "backup" / "version-gone" / "content" / "sounds" / "ouch.ogg", "old stock");
    write_file(data / "backup" / "Photos" / "holiday.jpg", "photo");
    fs::create_directory_symlink(outside, data / "backup" / "version-gone" / "linked");
    fs::create_directory_symlink(outside, data / "backup" / "version-linked");
    write_file(data / "applied.json", R"({"version":"version-gone","files":{}})");
    auto const before = snapshot(outside);

    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 0, {} }));
    EXPECT_FALSE(fs::exists(data / "backup" / "version-gone" / "content"));
    EXPECT_TRUE(fs::is_symlink(data / "backup" / "version-gone" / "linked"));
    EXPECT_TRUE(fs::is_symlink(data / "backup" / "version-linked"));
    EXPECT_EQ(read_file(data / "backup" / "Photos" / "holiday.jpg"), "photo");
    EXPECT_EQ(snapshot(outside), before);
}

// Package managers and prefix tools share files between folders by hard links: the mod's bytes
// replace the client's file, never the other name's, and the same when stock comes back.
TEST_F(ApplyLinks, AClientFileSharedWithAFileElsewhereIsReplacedNotWrittenThrough)
{
    write_file(outside / "shared.ogg", "stock ouch");
    fs::remove(version / "content" / "sounds" / "ouch.ogg");
    fs::create_hard_link(outside / "shared.ogg", version / "content" / "sounds" / "ouch.ogg");
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });

    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
    EXPECT_EQ(read_file(outside / "shared.ogg"), "stock ouch");
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), "stock ouch");

    fs::create_hard_link(version / "content" / "sounds" / "ouch.ogg", outside / "shares-the-mod.ogg");
    set_enabled("sound-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    expect_stock_client();
    EXPECT_EQ(read_file(outside / "shares-the-mod.ogg"), "oof");
    EXPECT_EQ(read_file(outside / "shared.ogg"), "stock ouch");
}

// Another program swaps a destination folder for a link to elsewhere, and back, all the time
// while runs go on. The check before the writes cannot see every swap, so the writes themselves
// must never follow the link: nothing elsewhere ever changes. Runs go on until one was caught out
// at a write (the window between check and write was hit), within a bound.
TEST_F(ApplyLinks, AFolderSwappedForALinkWhileARunGoesOnNeverTakesAWrite)
{
    std::map<std::string, std::string> files { { "content/sounds/ouch.ogg", "oof" } };
    for (int i = 0; i < 60; ++i)
        files["content/sounds/new" + std::to_string(i) + ".ogg"] = "new " + std::to_string(i);
    add_mod("sound-1", files);
    write_file(outside / "ouch.ogg", "elsewhere");
    auto const before = snapshot(outside);
    auto const sounds = version / "content" / "sounds";
    auto const swap = version / "content" / "sounds.swap";
    fs::create_directory_symlink(outside, swap);

    std::atomic<bool> stop = false;
    std::atomic<long> swaps = 0;
    std::thread swapper([&] {
        while (!stop) {
            // One atomic exchange: at every moment "sounds" is either the real folder or the link.
            if (::renameat2(AT_FDCWD, sounds.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE) == 0)
                ++swaps;
        }
    });
    int hits = 0;
    int rounds = 0;
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    for (; rounds < 400 && hits == 0 && std::chrono::steady_clock::now() < deadline; ++rounds) {
        set_enabled("sound-1", rounds % 2 == 0);
        auto const report = apply();
        for (auto const& error : report.errors) {
            // A refusal at the check says so; one at a write is the system's word for the link.
            if (error.find("(os error 40)") != std::string::npos)
                ++hits;
        }
        ASSERT_EQ(snapshot(outside), before) << "round " << rounds;
    }
    stop = true;
    swapper.join();
    if (swaps % 2 == 1) {
        ASSERT_EQ(::renameat2(AT_FDCWD, sounds.c_str(), AT_FDCWD, swap.c_str(), RENAME_EXCHANGE), 0);
    }
    RecordProperty("rounds", rounds);
    EXPECT_GT(hits, 0) << "no write met the link in " << rounds << " runs";
    EXPECT_EQ(snapshot(outside), before);

    // Left alone, the next runs bring the client in line again.
    set_enabled("sound-1", true);
    auto const calm = apply();
    EXPECT_EQ(calm.errors, std::vector<std::string> {});
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
    EXPECT_EQ(client_file("content/sounds/new59.ogg"), "new 59");
    set_enabled("sound-1", false);
    EXPECT_TRUE(apply().errors.empty());
    expect_stock_client();
    EXPECT_FALSE(client_has("content/sounds/new0.ogg"));
}

// What a run that was cut short left beside client files and in its backups goes with the next
// run; what a run going on now in another copy of the program is writing stays.
TEST_F(ApplyLinks, TemporariesOfARunThatWasCutShortGoWithTheNextRun)
{
    // Process ids tell nothing: in pid namespaces every run may carry the same, this one's included.
    auto const gone = std::to_string(test::gone_process_id());
    auto const live = std::to_string(::getpid());
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    write_file(version / "content" / "sounds" / ("ouch.ogg." + gone + "-4.tmp."), "cut short");
    write_file(version / "content" / "sounds" / ("ouch.ogg." + live + "-5.tmp."), "being written");
    write_file(version / "content" / "sounds" / ("ouch.ogg." + live + "-9.tmp."), "cut short");
    write_file(version / "content" / "sounds" / "notes.tmp", "the client's own");
    write_file(version / "content" / "sounds" / ("readme." + gone + "-6.tmp"), "not a copy of ours");
    write_file(backup("content/fonts/arial.ttf." + gone + "-7.tmp."), "cut short");
    write_file(backup("content/fonts/arial.ttf." + live + "-8.tmp."), "being written");
    test::WaitingChild writing_copy({}, version / "content" / "sounds" / ("ouch.ogg." + live + "-5.tmp."));
    test::WaitingChild writing_backup({}, backup("content/fonts/arial.ttf." + live + "-8.tmp."));

    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_FALSE(client_has("content/sounds/ouch.ogg." + gone + "-4.tmp."));
    EXPECT_FALSE(client_has("content/sounds/ouch.ogg." + live + "-9.tmp."));
    EXPECT_FALSE(fs::exists(backup("content/fonts/arial.ttf." + gone + "-7.tmp.")));
    EXPECT_TRUE(client_has("content/sounds/ouch.ogg." + live + "-5.tmp."));
    EXPECT_TRUE(fs::exists(backup("content/fonts/arial.ttf." + live + "-8.tmp.")));
    EXPECT_TRUE(client_has("content/sounds/notes.tmp"));
    EXPECT_TRUE(client_has("content/sounds/readme." + gone + "-6.tmp"));
}

} // namespace
