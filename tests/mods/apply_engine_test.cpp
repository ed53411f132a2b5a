#include "mods/applied.h"
#include "core/data_folder.h"
#include "mods/apply_engine.h"
#include "mods/backups.h"
#include "core/state_files.h"

#include "mods_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>

namespace {

using test::read_file;
using test::write_file;

class ApplyEngine : public test::ModsFixture {
protected:
    mods::Applied ledger() { return mods::parse_applied(read_file(data / "applied.json")).value_or(mods::Applied {}); }
};

TEST_F(ApplyEngine, WithNothingToDoRecordsTheVersion)
{
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 0, {} }));
    EXPECT_EQ(read_file(data / "applied.json"), "{\n  \"version\": \"version-1\",\n  \"files\": {}\n}");
}

TEST_F(ApplyEngine, ReplacesAStockFileAndPutsItBackExactly)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), "stock ouch");
    auto const entry = ledger().files.at("content/sounds/ouch.ogg");
    EXPECT_EQ(entry.modId, "sound-1");
    EXPECT_TRUE(entry.hadOriginal);

    set_enabled("sound-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    expect_stock_client();
    EXPECT_TRUE(ledger().files.empty());
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), "stock ouch");

    // On again: the kept backup is not taken again from what is now in place.
    set_enabled("sound-1", true);
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    set_enabled("sound-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    expect_stock_client();
}

TEST_F(ApplyEngine, FindsTheClientsMixedCaseFolders)
{
    add_mod("textures-1",
        { { "platformcontent/PC/textures/plastic/DIFFUSE.dds", "flat plastic" },
            { "PlatformContent/pc/textures/studs.dds", "flat studs" }, { "extracontent/Textures/ui/new.png", "new" } });
    EXPECT_EQ(apply(), (mods::ApplyReport { 3, 0, {} }));
    EXPECT_EQ(client_file("PlatformContent/pc/textures/Plastic/diffuse.dds"), "flat plastic");
    EXPECT_EQ(client_file("PlatformContent/pc/textures/studs.dds"), "flat studs");
    EXPECT_EQ(client_file("ExtraContent/textures/ui/new.png"), "new");
    // No parallel lower-case tree that the client would never read.
    EXPECT_FALSE(client_has("platformcontent"));
    EXPECT_FALSE(client_has("extracontent"));
    EXPECT_EQ(read_file(backup("platformcontent/pc/textures/plastic/diffuse.dds")), "stock plastic");

    auto installed = client::find_player_install();
    ASSERT_TRUE(installed);
    auto const stock = mods::find_stock_file(*installed, "PlatformContent/pc/textures/Plastic/diffuse.dds");
    ASSERT_TRUE(stock);
    EXPECT_EQ(read_file(*stock), "stock plastic");
    EXPECT_EQ(mods::find_stock_file(*installed, "content/fonts/arial.TTF"), version / "content/fonts/Arial.ttf");
    EXPECT_FALSE(mods::find_stock_file(*installed, "content/none.png"));

    set_enabled("textures-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 3, {} }));
    expect_stock_client();
    EXPECT_FALSE(client_has("ExtraContent/textures/ui/new.png"));
}

TEST_F(ApplyEngine, WhatTheClientLacksIsMadeAsTheModSpellsIt)
{
    add_mod("pack-old", { { "content/NewDir/Sub/Old.png", "old" } }, true, 100);
    add_mod("pack-new",
        { { "CONTENT/newdir/sub/Z.PNG", "new" }, { "content/fonts/MyFont.TTF", "font" },
            { "content/sounds/OUCH.ogg", "oof" } },
        true, 200);
    EXPECT_EQ(apply(), (mods::ApplyReport { 4, 0, {} }));
    // Existing folders and files are matched whatever their case; new names keep the mod's
    // spelling, and two spellings of one new folder make one folder.
    EXPECT_EQ(client_file("content/NewDir/Sub/Old.png"), "old");
    EXPECT_EQ(client_file("content/NewDir/Sub/Z.PNG"), "new");
    EXPECT_EQ(client_file("content/fonts/MyFont.TTF"), "font");
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
    EXPECT_FALSE(client_has("content/newdir"));
    EXPECT_FALSE(client_has("content/fonts/myfont.ttf"));
    EXPECT_FALSE(client_has("content/sounds/OUCH.ogg"));
    EXPECT_TRUE(ledger().files.contains("content/newdir/sub/z.png"));

    // The next run, with fresh listings, finds what the last one made.
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 0, {} }));
    set_enabled("pack-new", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 3, {} }));
    EXPECT_FALSE(client_has("content/NewDir/Sub/Z.PNG"));
    EXPECT_FALSE(client_has("content/fonts/MyFont.TTF"));
    EXPECT_EQ(client_file("content/NewDir/Sub/Old.png"), "old");
    expect_stock_client();
}

TEST_F(ApplyEngine, AFileTheClientLacksIsRemovedAndItsFoldersKept)
{
    add_mod("pack-1", { { "content/new/deep/file.png", "new" } });
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_FALSE(ledger().files.at("content/new/deep/file.png").hadOriginal);
    EXPECT_FALSE(std::filesystem::exists(backup("content/new/deep/file.png")));

    set_enabled("pack-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    EXPECT_FALSE(client_has("content/new/deep/file.png"));
    EXPECT_TRUE(client_has("content/new/deep"));
}

TEST_F(ApplyEngine, CopiesOnlyWhatChanged)
{
    add_mod("pack-1", { { "content/sounds/ouch.ogg", "oof" }, { "content/a.png", "a" } });
    EXPECT_EQ(apply().applied, 2u);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 0, {} }));

    // A new write time of the source copies it again; the first backup stays.
    auto const source = data / "mods" / "pack-1" / "files" / "content" / "sounds" / "ouch.ogg";
    write_file(source, "oof 2");
    std::filesystem::last_write_time(source, std::filesystem::last_write_time(source) + std::chrono::seconds(5));
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof 2");
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), "stock ouch");

    // A client file lost since is copied again although its source is unchanged.
    std::filesystem::remove(version / "content" / "a.png");
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/a.png"), "a");
}

// Hundreds of files are copied and put back several at a time; what fails on some of them is
// reported in the order of their paths, and only their entries stay.
TEST_F(ApplyEngine, ManyFilesAtOnceWithSomeFailing)
{
    constexpr int FILES = 300;
    std::map<std::string, std::string> files;
    auto const name = [](int i) {
        auto const number = std::to_string(1000 + i);
        return i % 2 ? "content/many/new" + number + ".png" : "content/many/stock" + number + ".png";
    };
    for (int i = 0; i < FILES; i += 2)
        write_file(version / name(i), "stock " + std::to_string(i));
    for (int i = 0; i < FILES; ++i)
        files[name(i)] = "mod " + std::to_string(i);
    // The client has a file where the mod wants a folder: the copies below it fail.
    write_file(version / "content" / "blocked", "the client's");
    files["content/blocked/a.png"] = "blocked a";
    files["content/blocked/b.png"] = "blocked b";
    add_mod("pack-1", files);

    auto on = apply();
    EXPECT_EQ(on.applied, static_cast<std::uint64_t>(FILES));
    EXPECT_EQ(on.errors, (std::vector<std::string>(2, "Not a directory (os error 20)")));
    for (int i = 0; i < FILES; ++i)
        ASSERT_EQ(client_file(name(i)), "mod " + std::to_string(i)) << name(i);
    EXPECT_EQ(ledger().files.size(), static_cast<std::size_t>(FILES));

    // Off again, with three paths that cannot be put back: a backup lost, and two new files
    // that became folders with something in them.
    std::filesystem::remove(backup(name(40)));
    for (int i : { 101, 201 }) {
        std::filesystem::remove(version / name(i));
        write_file(version / name(i) / "inside", "the client's");
    }
    set_enabled("pack-1", false);
    auto off = apply();
    EXPECT_EQ(off.restored, static_cast<std::uint64_t>(FILES - 3));
    // In the order of the paths: "new…" before "stock…".
    EXPECT_EQ(off.errors, (std::vector<std::string> { "Is a directory (os error 21)", "Is a directory (os error 21)",
                              "Original backup is missing for " + name(40) + ". Reinstall Roblox to recover this file." }));
    EXPECT_EQ(ledger().files.size(), 3u);
    for (int i = 0; i < FILES; ++i) {
        if (i == 40 || i == 101 || i == 201)
            continue;
        if (i % 2)
            ASSERT_FALSE(client_has(name(i))) << name(i);
        else
            ASSERT_EQ(client_file(name(i)), "stock " + std::to_string(i)) << name(i);
    }
}

// What a run cut short already put in place is not written again: the next run finds the bytes
// there and only brings the ledger up to date.
TEST_F(ApplyEngine, WhatARunCutShortPutInPlaceIsNotWrittenAgain)
{
    auto const inode = [&](std::string const& path) {
        struct stat facts {};
        EXPECT_EQ(::stat((version / path).c_str(), &facts), 0) << path;
        return facts.st_ino;
    };
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    apply();

    // Switched off, and the stock file already back, as a killed run leaves it.
    set_enabled("sound-1", false);
    write_file(version / "content/sounds/ouch.ogg", "stock ouch");
    auto const restored = inode("content/sounds/ouch.ogg");
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    EXPECT_EQ(inode("content/sounds/ouch.ogg"), restored);
    expect_stock_client();

    // Switched on, the entry marked as being copied and the copy made.
    set_enabled("sound-1", true);
    auto marked = ledger();
    marked.files["content/sounds/ouch.ogg"] = mods::AppliedFile { "sound-1", "", true };
    write_file(data / "applied.json", mods::serialize_applied(marked));
    write_file(version / "content/sounds/ouch.ogg", "oof");
    auto const copied = inode("content/sounds/ouch.ogg");
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(inode("content/sounds/ouch.ogg"), copied);
    EXPECT_NE(ledger().files.at("content/sounds/ouch.ogg").stamp, "");
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), "stock ouch");

    // A copy that differs is still replaced.
    marked = ledger();
    marked.files["content/sounds/ouch.ogg"].stamp = "";
    write_file(data / "applied.json", mods::serialize_applied(marked));
    write_file(version / "content/sounds/ouch.ogg", "oo");
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
}

TEST_F(ApplyEngine, TheModCreatedLastWinsAPath)
{
    add_mod("pack-new", { { "content/a.png", "new" } }, true, 200);
    add_mod("pack-old", { { "Content/A.png", "old" } }, true, 100);
    apply();
    EXPECT_EQ(client_file("content/a.png"), "new");
    EXPECT_EQ(ledger().files.at("content/a.png").modId, "pack-new");

    set_enabled("pack-new", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(client_file("content/a.png"), "old");
    EXPECT_EQ(ledger().files.at("content/a.png").modId, "pack-old");
}

TEST_F(ApplyEngine, AMissingBackupIsReportedOnEveryRunAndTheEntryKept)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    apply();
    std::filesystem::remove(backup("content/sounds/ouch.ogg"));
    set_enabled("sound-1", false);
    std::string const message
        = "Original backup is missing for content/sounds/ouch.ogg. Reinstall Roblox to recover this file.";
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        EXPECT_EQ(apply(), (mods::ApplyReport { 0, 0, { message } }));
        EXPECT_TRUE(ledger().files.contains("content/sounds/ouch.ogg"));
    }
}

TEST_F(ApplyEngine, RefusesDestinationsThroughLinks)
{
    write_file(temp / "elsewhere" / "keep.png", "precious");
    std::filesystem::create_directory_symlink(temp / "elsewhere", version / "content" / "linked");
    std::filesystem::create_symlink(temp / "elsewhere" / "keep.png", version / "content" / "file.png");
    add_mod("pack-1", { { "content/linked/keep.png", "x" }, { "content/file.png", "y" }, { "content/ok.png", "z" } });

    auto const report = apply();
    EXPECT_EQ(report.applied, 1u);
    EXPECT_EQ(report.errors,
        (std::vector<std::string> { "Refusing a linked mod destination: content/file.png",
            "Refusing a linked mod destination: content/linked/keep.png" }));
    EXPECT_EQ(read_file(temp / "elsewhere" / "keep.png"), "precious");
    EXPECT_EQ(client_file("content/ok.png"), "z");
    EXPECT_EQ(mods::check_mod_destination(version, "content/linked/keep.png").error(),
        "Refusing a linked mod destination: content/linked/keep.png");
    EXPECT_EQ(mods::check_mod_destination(version, "content/a.exe").error(), "Unsafe mod destination.");
    EXPECT_TRUE(mods::check_mod_destination(version, "content/missing/a.png"));
}

TEST_F(ApplyEngine, AClientPathThatIsNoRegularFileIsReportedWithoutWaiting)
{
    std::filesystem::remove(version / "content" / "sounds" / "ouch.ogg");
    ASSERT_EQ(::mkfifo((version / "content" / "sounds" / "ouch.ogg").c_str(), 0600), 0);
    std::filesystem::create_directories(version / "content" / "folder.png");
    add_mod("pack-1", { { "content/sounds/ouch.ogg", "oof" }, { "content/folder.png", "f" }, { "content/ok.png", "ok" } });

    auto const report = apply();
    EXPECT_EQ(report.applied, 1u);
    ASSERT_EQ(report.errors.size(), 2u);
    EXPECT_TRUE(report.errors[0].ends_with("content/folder.png: Is a directory (os error 21)")) << report.errors[0];
    EXPECT_TRUE(report.errors[1].ends_with("content/sounds/ouch.ogg: Not a regular file")) << report.errors[1];
    EXPECT_TRUE(std::filesystem::is_fifo(version / "content" / "sounds" / "ouch.ogg"));
}

TEST_F(ApplyEngine, RefusesAnUnsafeRestorePathFromTheLedger)
{
    write_file(data / "applied.json",
        R"({"version":"version-1","files":{"../../etc/passwd":{"modId":"x","stamp":"1-1","hadOriginal":false}}})");
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 0, { "Refusing an unsafe restore path." } }));
}

// Without its ledger the engine would take the mods' files in the client for stock files: back
// them up as originals and never put them back. It touches nothing until the ledger reads again.
TEST_F(ApplyEngine, ALedgerThatDoesNotReadIsKeptAndNothingIsTouched)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    set_enabled("sound-1", false);
    struct Case {
        char const* name;
        std::string text;
        std::string reason;
    };
    Case const cases[] = {
        { "empty", "", "syntax error" },
        { "a key twice", R"({"version":"version-1","version":"version-1","files":{}})", "duplicate field `version`" },
        { "a stamp of the wrong kind", R"({"version":"version-1","files":{"content/a.png":{"stamp":5}}})",
            "invalid type: integer `5`, expected a string" },
        { "a list", "[]", "invalid type: sequence, expected struct Applied" },
        // Read as empty, each of these would pass the mod's file in the client for a stock one.
        { "an empty object", "{}", "missing field `version`" },
        { "its version alone", R"({"version":"version-1"})", "missing field `files`" },
        { "its files under a misspelt key", R"({"version":"version-1","fils":{}})", "missing field `files`" },
        { "an entry without its original",
            R"({"version":"version-1","files":{"content/sounds/ouch.ogg":{"modId":"sound-1","stamp":""}}})",
            "missing field `hadOriginal`" },
    };
    auto const stock_backup = read_file(backup("content/sounds/ouch.ogg"));
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data / "applied.json.unreadable");
        write_file(data / "applied.json", c.text);
        auto refused = mods::apply_mod_state();
        ASSERT_FALSE(refused);
        EXPECT_TRUE(refused.error().starts_with("Vask's record of the Roblox files that mods replaced ("
            + (data / "applied.json").string() + ") can't be read: "))
            << refused.error();
        EXPECT_NE(refused.error().find(c.reason), std::string::npos) << refused.error();
        EXPECT_TRUE(refused.error().ends_with(" A copy is kept as applied.json.unreadable. To start afresh, "
                                               "reinstall Roblox, then delete applied.json."))
            << refused.error();
        EXPECT_EQ(read_file(data / "applied.json"), c.text);
        EXPECT_EQ(read_file(data / "applied.json.unreadable"), c.text);
        // The mod's file stays where it is, and its backup stays the stock file.
        EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
        EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg")), stock_backup);
    }
    // Refused again and again, with the file a second name of one elsewhere: what is kept is a
    // copy, and nothing is left behind.
    auto const elsewhere = temp / "elsewhere.json";
    write_file(elsewhere, "{}");
    std::filesystem::remove(data / "applied.json");
    std::filesystem::remove(data / "applied.json.unreadable");
    std::filesystem::create_hard_link(elsewhere, data / "applied.json");
    for (int attempt = 0; attempt < 3; ++attempt)
        ASSERT_FALSE(mods::apply_mod_state());
    EXPECT_EQ(read_file(data / "applied.json.unreadable"), "{}");
    EXPECT_EQ(std::filesystem::hard_link_count(data / "applied.json.unreadable"), 1u);
    EXPECT_EQ(std::filesystem::hard_link_count(elsewhere), 2u);
    for (auto const& entry : std::filesystem::directory_iterator(data))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();

    // A ledger that reads again lets the engine go on where it was.
    std::filesystem::remove(data / "applied.json");
    write_file(data / "applied.json",
        R"({"version":"version-1","files":{"content/sounds/ouch.ogg":{"modId":"sound-1","stamp":"","hadOriginal":true}}})");
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    expect_stock_client();
}

// A ledger far larger than the state files' limit, as eleven packs of 2,500 files make it.
TEST_F(ApplyEngine, ALedgerOf25000FilesReadsBackWhole)
{
    mods::Applied big { "version-1", {} };
    for (int i = 0; i < 25000; ++i) {
        auto const path = "platformcontent/pc/textures/pack-" + std::to_string(i % 11) + "/surfaces/texture-"
            + std::to_string(i) + ".dds";
        big.files.emplace(path, mods::AppliedFile { "pack-" + std::to_string(1700000000000000000 + i % 11),
                                    "4194304-1700000000123456789", false });
    }
    auto const text = mods::serialize_applied(big);
    ASSERT_GT(text.size(), core::MAX_STATE_FILE_BYTES);
    auto const written = core::replace_file(core::data_file(mods::APPLIED_FILE), text, mods::applied_record());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(mods::load_applied(), big);

    // With every pack switched off, each of the files is taken out of the client again.
    write_file(version / "PlatformContent/pc/textures/pack-3/surfaces/texture-3.dds", "modded");
    auto report = mods::apply_mod_state();
    ASSERT_TRUE(report) << report.error();
    EXPECT_EQ(report->restored, 25000u);
    EXPECT_TRUE(report->errors.empty());
    EXPECT_FALSE(client_has("PlatformContent/pc/textures/pack-3/surfaces/texture-3.dds"));
    EXPECT_TRUE(ledger().files.empty());
}

TEST_F(ApplyEngine, WithoutAClientNothingIsTouched)
{
    std::filesystem::remove_all(local);
    add_mod("pack-1", { { "content/a.png", "a" } });
    auto report = mods::apply_mod_state();
    ASSERT_FALSE(report);
    EXPECT_EQ(report.error(), "Roblox isn't installed.");
    EXPECT_FALSE(std::filesystem::exists(data / "applied.json"));
}

TEST_F(ApplyEngine, AClientUpdateStartsAfreshAndDropsBackupsOfVersionsThatAreGone)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    apply();
    write_file(backup("content/x.png", "version-gone"), "old");

    auto const updated = install_client("version-2", std::chrono::hours(-1));
    EXPECT_EQ(apply(), (mods::ApplyReport { 1, 0, {} }));
    EXPECT_EQ(read_file(updated / "content/sounds/ouch.ogg"), "oof");
    EXPECT_EQ(read_file(backup("content/sounds/ouch.ogg", "version-2")), "stock ouch");
    EXPECT_EQ(ledger().version, "version-2");
    // The old version folder is still there (with the mod in it), so its stock copies stay.
    EXPECT_TRUE(std::filesystem::exists(backup("content/sounds/ouch.ogg", "version-1")));
    EXPECT_FALSE(std::filesystem::exists(data / "backup" / "version-gone"));

    std::filesystem::remove_all(version);
    set_enabled("sound-1", false);
    EXPECT_EQ(apply(), (mods::ApplyReport { 0, 1, {} }));
    EXPECT_EQ(read_file(updated / "content/sounds/ouch.ogg"), "stock ouch");
    // A run for the same version keeps other versions' folders alone; the next change does not.
    EXPECT_TRUE(std::filesystem::exists(data / "backup" / "version-1"));
    install_client("version-3", std::chrono::hours(0));
    apply();
    EXPECT_FALSE(std::filesystem::exists(data / "backup" / "version-1"));
    EXPECT_TRUE(std::filesystem::exists(data / "backup" / "version-2"));
}

TEST_F(ApplyEngine, RunsOfOneProcessWaitForEachOther)
{
    for (int i = 0; i < 20; ++i)
        add_mod("pack-" + std::to_string(i), { { "content/p" + std::to_string(i) + ".png", "x" } }, i % 2 == 0, i);
    std::vector<std::thread> threads;
    std::vector<mods::ApplyReport> reports(4);
    for (std::size_t i = 0; i < reports.size(); ++i)
        threads.emplace_back([&, i] { reports[i] = mods::apply_mod_state().value_or(mods::ApplyReport {}); });
    for (auto& thread : threads)
        thread.join();
    std::uint64_t applied = 0;
    for (auto const& report : reports)
        applied += report.applied;
    // Overlapping runs would each see the other's files missing from the ledger and copy them.
    EXPECT_EQ(applied, 10u);
    EXPECT_EQ(ledger().files.size(), 10u);
}

} // namespace
