#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "cloud/copy_unpack.h"
#include "cloud/undo_record.h"
#include "core/file_change.h"
#include "core/state_files.h"

#include "setup_fixture.h"

#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/kill_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <functional>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test::raw_file;
using test::read_file;
using test::write_file;

class CloudLoad : public test::SetupTest {
protected:
    std::expected<std::string, std::string> load(std::vector<test::RawZipEntry> const& entries)
    {
        return cloud::load_cloud_copy(test::build_raw_zip(entries), steps());
    }

    bool staging_left() const
    {
        for (auto const& item : std::filesystem::directory_iterator(data_folder())) {
            if (item.path().filename().string().starts_with("cloud-stage-"))
                return true;
        }
        return false;
    }
};

TEST_F(CloudLoad, ReplacesWhatTravelsKeepsTheRestAndKeepsTheOldSetup)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto const loaded = load(test::good_copy_entries());
    ASSERT_TRUE(loaded) << loaded.error();

    auto const stamp = std::to_string(next_nanos.load());
    EXPECT_EQ(*loaded, (data_folder() / "cloud-backups" / stamp).string());
    EXPECT_EQ(core::read_data_string("cloud-undo.json"), stamp);
    EXPECT_EQ(cloud::read_undo_record(), std::filesystem::path(*loaded));
    // The replaced setup is kept whole, byte for byte.
    EXPECT_EQ(test::setup_items(*loaded), before);

    auto const settings = core::load_settings();
    EXPECT_EQ(settings.accent, "#1E90FF");
    EXPECT_EQ(settings.favourites, (std::vector<std::uint64_t> { 42, 7 }));
    EXPECT_TRUE(settings.handlerWanted);
    EXPECT_EQ(settings.protocolBackup.at("roblox"), "old command");

    auto const perf = core::load_perf();
    EXPECT_EQ(perf.flags, (std::map<std::string, std::string> { { "DFIntTaskSchedulerTargetFps", "144" },
                              { "FFlagDebugGraphicsPreferVulkan", "True" } }));
    EXPECT_EQ(perf.preset, "smooth");
    EXPECT_FALSE(perf.potato);
    EXPECT_FALSE(perf.potatoPrev);
    EXPECT_EQ(perf.fpsCap, 240u);
    EXPECT_EQ(perf.priority, "high");
    EXPECT_EQ(perf.closeApps, std::vector<std::string> { "discord.exe" });
    EXPECT_EQ(perf.flagsOwner, "version-1");

    auto const overlay = core::load_overlay();
    EXPECT_TRUE(overlay.enabled);
    EXPECT_EQ(overlay.crosshair, nlohmann::json({ { "size", 9 } }));
    ASSERT_EQ(overlay.saved.size(), 1u);
    EXPECT_EQ(overlay.saved[0].name, "dot");
    EXPECT_EQ(overlay.hotkey, "Ctrl+Alt+P");
    EXPECT_EQ(overlay.notes, "cloud notes");
    // Written as the program writes its state files.
    EXPECT_EQ(read_file(data("overlay.json")), core::serialize_overlay(overlay));

    auto const mods = test::snapshot(data("mods"));
    EXPECT_EQ(mods, (std::map<std::string, std::string> {
                        { "font-1/", "" },
                        { "font-1/mod.json", test::mod_json("font-1") },
                        { "font-1/files/", "" },
                        { "font-1/files/content/", "" },
                        { "font-1/files/content/fonts/", "" },
                        { "font-1/files/content/fonts/Arial.ttf", "cloud font" },
                    }));
    // Nothing else of the data folder moves.
    EXPECT_EQ(read_file(data("applied.json")), R"({"version":"version-1","files":{}})");
    EXPECT_EQ(read_file(data("removed-mods/x/mod.json")), test::mod_json("x"));
    EXPECT_FALSE(staging_left());
}

TEST_F(CloudLoad, AManifestAloneEmptiesTheModsAndAMissingLocalItemIsNotBackedUp)
{
    write_file(data("mods/sound-1/mod.json"), test::mod_json("sound-1"));
    auto const loaded = load({ raw_file("manifest.json", test::manifest_json({ { "overlay", "{}" } })) });
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_TRUE(std::filesystem::is_directory(data("mods")));
    EXPECT_TRUE(std::filesystem::is_empty(data("mods")));
    EXPECT_EQ(test::snapshot(*loaded), (std::map<std::string, std::string> {
                                           { "mods/", "" },
                                           { "mods/sound-1/", "" },
                                           { "mods/sound-1/mod.json", test::mod_json("sound-1") },
                                       }));
    // An overlay without a hotkey takes the default one.
    EXPECT_EQ(core::load_overlay(), core::default_overlay());
}

// A first load has no setup to keep: a backup folder would hold nothing, and an undo record would
// name it (which undo refuses) or an earlier load's folder (whose setup undo would then bring back).
TEST_F(CloudLoad, OntoAFreshHomeMakesNoBackupNorUndo)
{
    struct Case {
        char const* what;
        bool earlier_undo;
    };
    for (auto const& c : { Case { "nothing there", false }, Case { "an earlier load's undo record", true } }) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(data_folder());
        if (c.earlier_undo) {
            write_file(data("cloud-backups/1700000000000000000/settings.json"), "{}");
            ASSERT_TRUE(core::write_data_json("cloud-undo.json", "1700000000000000000"));
            ASSERT_TRUE(cloud::read_undo_record());
        }
        auto const loaded = load(test::good_copy_entries());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(*loaded, "");
        EXPECT_EQ(core::load_perf().preset, "smooth");
        EXPECT_EQ(read_file(data("mods/font-1/mod.json")), test::mod_json("font-1"));
        EXPECT_EQ(test::empty_backups(data_folder()), std::vector<std::string> {});
        EXPECT_FALSE(std::filesystem::exists(data("cloud-undo.json")));
        EXPECT_FALSE(cloud::read_undo_record());
        EXPECT_EQ(cloud::undo_cloud_load(steps()).error(), "There is no previous cloud load to undo.");
        EXPECT_FALSE(staging_left());
    }
    // A second load has a setup to keep, and keeps it.
    auto const first = test::setup_items(data_folder());
    auto const second = load(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } })));
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(test::setup_items(*second), first);
    EXPECT_EQ(cloud::read_undo_record(), std::filesystem::path(*second));
}

// A ledger that cannot be read keeps every change of which mods are in force from being stored, a
// load's among them: the Mods page would show the loaded mods while Roblox's files stay as they were.
TEST_F(CloudLoad, AnUnreadableLedgerRefusesTheLoadBeforeAnythingChanges)
{
    test::EnvGuard client;
    client.set("LOCALAPPDATA", (folder() / "Local").string()).set("ProgramFiles(x86)", (folder() / "none").string());
    write_file(folder() / "Local" / "Roblox" / "Versions" / "version-1" / "RobloxPlayerBeta.exe", "MZ");
    write_local_setup();
    write_file(data("applied.json"), R"({"version":"version-1","files":)");
    auto const before = test::snapshot(data_folder());

    auto const refused = load(test::good_copy_entries());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(
        "Your cloud setup wasn't loaded. Vask's record of the Roblox files that mods replaced ("
        + data("applied.json").string() + ") can't be read: "))
        << refused.error();
    EXPECT_TRUE(refused.error().ends_with("To start afresh, reinstall Roblox, then delete applied.json."))
        << refused.error();
    auto after = test::snapshot(data_folder());
    // The damaged ledger is kept beside itself, as every refusal for it does.
    EXPECT_EQ(after["applied.json.unreadable"], R"({"version":"version-1","files":)");
    after.erase("applied.json.unreadable");
    EXPECT_EQ(after, before);

    write_file(data("applied.json"), R"({"version":"version-1","files":{}})");
    auto const loaded = load(test::good_copy_entries());
    ASSERT_TRUE(loaded) << loaded.error();
}

// The limits are the records' own, the same that a save on the Performance and Overlay pages
// keeps to.
TEST_F(CloudLoad, TakesValuesAtTheirLimits)
{
    std::string const name_119(119, 'F');
    std::string const value_199(199, 'v');
    std::string favourites = "[";
    for (int i = 0; i < 5000; ++i)
        favourites += (i ? "," : "") + std::to_string(i);
    favourites += "]";
    std::string saved = "[";
    for (int i = 0; i < 100; ++i)
        saved += (i ? "," : "") + std::string(R"({"name":"c","crosshair":null})");
    saved += "]";
    std::string const hotkey = "Ctrl" + std::string(74, ' ') + "+B";
    auto entries = test::good_copy_entries(test::manifest_json({
        { "accent", R"("#8b5cf6")" },
        { "flags", "{\"" + name_119 + "\":\"" + value_199 + "\",\"a_1\":\"\"}" },
        { "favourites", favourites },
        { "overlay",
            R"({"saved":)" + saved + R"(,"hotkey":")" + hotkey + R"(","notes":")" + std::string(100'000, 'n') + "\"}" },
    }));
    // Folder entries create nothing but count: with them the copy has exactly 2,501 entries.
    for (int i = entries.size(); i < 2501; ++i)
        entries.push_back(raw_file("mods/folder-" + std::to_string(i) + "/", ""));
    auto const loaded = load(entries);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(core::load_settings().accent, "#8b5cf6");
    EXPECT_EQ(core::load_settings().favourites.size(), 5000u);
    EXPECT_EQ(core::load_perf().flags.at(name_119), value_199);
    EXPECT_EQ(core::load_overlay().saved.size(), 100u);
    EXPECT_EQ(core::load_overlay().hotkey, hotkey);
    EXPECT_EQ(core::load_overlay().notes.size(), 100'000u);
    EXPECT_EQ(test::snapshot(data("mods")).count("folder-10/"), 0u);
}

struct Refusal {
    char const* what;
    std::vector<test::RawZipEntry> entries;
    std::string message; // empty: the archive reader's own text
};

// A mod file's path below its "files" folder that lies `folders` folders deep.
std::string deep_mod_file(int folders)
{
    std::string path = "content/";
    for (int i = 1; i < folders; ++i)
        path += "d/";
    return path + "a.png";
}

test::RawZipEntry with(test::RawZipEntry entry, auto change)
{
    change(entry);
    return entry;
}

std::vector<Refusal> refusals()
{
    auto const copy = [](std::vector<test::RawZipEntry> extra, std::string const& manifest = test::manifest_json()) {
        auto entries = test::good_copy_entries(manifest);
        entries.insert(entries.end(), extra.begin(), extra.end());
        return entries;
    };
    auto const manifest = [&](std::string const& key, std::string const& value) {
        return copy({}, test::manifest_json({ { key, value } }));
    };
    std::string const unsafe = cloud::UNSAFE_PATH_MESSAGE;
    std::vector<Refusal> cases {
        { "traversal", copy({ raw_file("mods/font-1/files/content/../../../../evil.png", "x") }), unsafe },
        { "traversal at the top", copy({ raw_file("../settings.json", "x") }), unsafe },
        { "absolute", copy({ raw_file("/mods/font-1/mod.json", "x") }), unsafe },
        { "backslash", copy({ raw_file("mods\\font-1\\files\\content\\a.png", "x") }), unsafe },
        { "colon", copy({ raw_file("mods/font-1/files/content/c:a.png", "x") }), unsafe },
        { "outside mods", copy({ raw_file("settings.json", "{}") }), unsafe },
        { "blocked file type", copy({ raw_file("mods/font-1/files/content/run.lua", "x") }), unsafe },
        { "file outside the client's roots", copy({ raw_file("mods/font-1/files/readme.txt", "x") }), unsafe },
        // Taken with the NUL as a space, the name would pass.
        { "a NUL in a name", copy({ raw_file(std::string("mods/font-1/files/content/a\0b.png", 33), "x") }), unsafe },
        { "names alike but for case", copy({ raw_file("mods/FONT-1/files/content/fonts/arial.TTF", "x") }), unsafe },
        // What a pack's import refuses, a load refuses too.
        { "names alike beyond ASCII case",
            copy({ raw_file("mods/font-1/files/content/\xC3\x89.png", "E"),
                raw_file("mods/font-1/files/content/\xC3\xA9.png", "e") }),
            unsafe },
        { "a name that isn't UTF-8", copy({ raw_file("mods/font-1/files/content/caf\x82.png", "e") }), unsafe },
        { "a file deeper than an import takes", copy({ raw_file("mods/font-1/files/" + deep_mod_file(33), "x") }),
            cloud::TOO_DEEP_MESSAGE },
        { "a file name longer than an import copies",
            copy({ raw_file("mods/font-1/files/content/" + std::string(218, 'n') + ".png", "x") }),
            cloud::NAME_TOO_LONG_MESSAGE },
        { "link",
            copy({ with(raw_file("mods/font-1/files/content/link.png", "../../../../settings.json"),
                [](auto& e) { e.unix_mode = test::SYMLINK_MODE; }) }),
            unsafe },
        { "declared size under the data",
            copy({ with(raw_file("mods/font-1/files/content/a.png", std::string(5000, 'a')),
                [](auto& e) { e.declared_size = 10; }) }),
            "" },
        { "declared size over one file's limit",
            copy({ with(
                raw_file("mods/font-1/files/content/a.png", "x"), [](auto& e) { e.declared_size = 16'777'217; }) }),
            cloud::EXPANDED_TOO_LARGE_MESSAGE },
        { "data over one file's limit",
            copy({ with(raw_file("mods/font-1/files/content/a.png", std::string(16'777'217, 'a')),
                [](auto& e) { e.declared_size = 100; }) }),
            cloud::FILE_TOO_LARGE_MESSAGE },
        { "checksum", copy({ with(raw_file("mods/font-1/files/content/a.png", "x"), [](auto& e) { e.crc = 7; }) }),
            "" },
        { "mod id not its folder", copy({ raw_file("mods/abc/mod.json", test::mod_json("abd")) }),
            cloud::MOD_ID_MISMATCH_MESSAGE },
        { "content file read as a mod record",
            copy({ raw_file("mods/font-1/files/content/a/mod.json", "not a record") }), cloud::INVALID_MOD_MESSAGE },
        { "mod without its record", copy({ raw_file("mods/abc/files/content/a.png", "x") }),
            cloud::MOD_WITHOUT_RECORD_MESSAGE },
        { "no manifest", { raw_file("mods/font-1/mod.json", test::mod_json("font-1")) }, cloud::NO_MANIFEST_MESSAGE },
        { "manifest unreadable", copy({}, R"({"schema":1})"), cloud::INVALID_FORMAT_MESSAGE },
        { "schema", manifest("schema", "2"), cloud::INVALID_SETTINGS_MESSAGE },
        { "accent of six bytes", manifest("accent", R"("#8B5CF")"), cloud::INVALID_SETTINGS_MESSAGE },
        { "accent without #", manifest("accent", R"("8B5CF6#")"), cloud::INVALID_SETTINGS_MESSAGE },
        { "notes", manifest("overlay", R"({"notes":")" + std::string(100'001, 'n') + "\"}"),
            cloud::INVALID_SETTINGS_MESSAGE },
        { "hotkey over 80 bytes", manifest("overlay", R"({"hotkey":")" + std::string(81, 'K') + "\"}"),
            cloud::INVALID_SETTINGS_MESSAGE },
        { "invalid hotkey", manifest("overlay", R"({"hotkey":"Ctrl+Shift+Nothing"})"), cloud::INVALID_HOTKEY_MESSAGE },
        { "flag name of 120", manifest("flags", "{\"" + std::string(120, 'F') + "\":\"1\"}"),
            cloud::INVALID_FLAG_MESSAGE },
        { "flag value of 200", manifest("flags", "{\"FFlagA\":\"" + std::string(200, 'v') + "\"}"),
            cloud::INVALID_FLAG_MESSAGE },
        { "flag name with -", manifest("flags", R"({"FFlag-A":"1"})"), cloud::INVALID_FLAG_MESSAGE },
        { "empty flag name", manifest("flags", R"({"":"1"})"), cloud::INVALID_FLAG_MESSAGE },
    };
    std::string favourites = "[0";
    for (int i = 1; i <= 5000; ++i)
        favourites += "," + std::to_string(i);
    cases.push_back({ "5,001 favourites", manifest("favourites", favourites + "]"), cloud::INVALID_SETTINGS_MESSAGE });
    std::string saved = "[";
    for (int i = 0; i < 101; ++i)
        saved += (i ? "," : "") + std::string(R"({"name":"c"})");
    cases.push_back({ "101 saved crosshairs", manifest("overlay", R"({"saved":)" + saved + "]}"),
        cloud::INVALID_SETTINGS_MESSAGE });
    auto many = test::good_copy_entries();
    for (int i = many.size(); i < 2502; ++i)
        many.push_back(raw_file("mods/folder-" + std::to_string(i) + "/", ""));
    cases.push_back({ "2,502 entries", many, cloud::COPY_HAS_TOO_MANY_FILES_MESSAGE });
    return cases;
}

TEST_F(CloudLoad, RefusesHostileCopiesLeavingTheDataFolderAsItWas)
{
    write_local_setup();
    auto const before = test::snapshot(data_folder());
    for (auto const& refusal : refusals()) {
        SCOPED_TRACE(refusal.what);
        auto const loaded = load(refusal.entries);
        ASSERT_FALSE(loaded);
        if (refusal.message.empty())
            EXPECT_FALSE(loaded.error().empty());
        else
            EXPECT_EQ(loaded.error(), refusal.message);
        EXPECT_EQ(test::snapshot(data_folder()), before);
    }
}

// Vask follows no link inside its data folder: a "cloud-backups" folder that is one refuses the load
// with what to do, before anything changes.
TEST_F(CloudLoad, ABackupFolderThatIsALinkRefusesTheLoadInThePlayersWords)
{
    write_local_setup();
    std::filesystem::create_directories(folder() / "elsewhere");
    std::filesystem::create_symlink(folder() / "elsewhere", data("cloud-backups"));
    auto const before = test::snapshot(data_folder());
    auto const refused = load(test::good_copy_entries());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(),
        "Vask couldn't make the folder cloud-backups in its data folder " + (folder() / "appdata" / "Vask").string()
            + ": it, or a folder on the way to it, is a link, which Vask doesn't follow there. Put the folder that "
              "the link points to in the link's place and try again.");
    EXPECT_EQ(test::snapshot(data_folder()), before);
    EXPECT_TRUE(std::filesystem::is_empty(folder() / "elsewhere"));
}

TEST_F(CloudLoad, AModFileAsDeepAndWithANameAsLongAsAnImportTakesLoads)
{
    auto const long_name = "content/" + std::string(217, 'n') + ".png";
    auto entries = test::good_copy_entries();
    entries.push_back(raw_file("mods/font-1/files/" + deep_mod_file(32), "deep"));
    entries.push_back(raw_file("mods/font-1/files/" + long_name, "long"));
    auto const loaded = load(entries);
    ASSERT_TRUE(loaded) << loaded.error();
    EXPECT_EQ(read_file(data("mods/font-1/files/" + deep_mod_file(32))), "deep");
    EXPECT_EQ(read_file(data("mods/font-1/files/" + long_name)), "long");
}

// Saved crosshairs made from photos can make a copy's overlay settings larger than the overlay
// file may be: loaded, they would read back as the defaults.
TEST_F(CloudLoad, RefusesACopyWhoseRecordsWouldNotReadBack)
{
    write_local_setup();
    auto const before = test::snapshot(data_folder());
    std::string saved = "[";
    for (int i = 0; i < 20; ++i)
        saved += std::string(i ? "," : "") + R"({"name":"photo","crosshair":{"image":")" + std::string(220'000, 'A') + "\"}}";
    auto const loaded = load(test::good_copy_entries(test::manifest_json({ { "overlay", R"({"saved":)" + saved + "]}" } })));
    ASSERT_FALSE(loaded);
    EXPECT_TRUE(loaded.error().starts_with("This setup can't be loaded. The overlay settings would take 4."))
        << loaded.error();
    EXPECT_EQ(test::snapshot(data_folder()), before);
}

TEST_F(CloudLoad, RefusesBytesThatAreNoCopyOfOursBeforeUnpacking)
{
    write_local_setup();
    auto const before = test::snapshot(data_folder());
    auto const too_large = cloud::load_cloud_copy(std::string(26'214'401, 'x'), steps());
    EXPECT_EQ(test::failure(too_large), cloud::DOWNLOADED_COPY_TOO_LARGE_MESSAGE);
    auto const not_zip = cloud::load_cloud_copy("<html>not a copy</html>", steps());
    ASSERT_FALSE(not_zip);
    EXPECT_FALSE(not_zip.error().empty());
    EXPECT_EQ(test::snapshot(data_folder()), before);
}

TEST_F(CloudLoad, RefusesWhileTheClientRunsAtEitherLook)
{
    write_local_setup();
    auto const before = test::snapshot(data_folder());
    client_running = true;
    EXPECT_EQ(test::failure(load(test::good_copy_entries())), cloud::CLOSE_CLIENT_TO_LOAD_MESSAGE);
    EXPECT_EQ(test::snapshot(data_folder()), before);

    // Started while the copy was being unpacked: seen at the second look, before any move.
    int looks = 0;
    auto racing = steps();
    racing.client_running = [&] { return ++looks > 1; };
    auto const loaded = cloud::load_cloud_copy(test::build_raw_zip(test::good_copy_entries()), racing);
    EXPECT_EQ(test::failure(loaded), cloud::CLIENT_STARTED_MESSAGE);
    EXPECT_EQ(looks, 2);
    EXPECT_EQ(test::snapshot(data_folder()), before);
}

// Each move of the swap failing in turn: the old setup is whole again afterwards, the earlier
// load stays the one an undo would bring back, and the message says what failed and that the setup
// is as it was, leaving no backup folder of its own behind.
TEST_F(CloudLoad, AFailedMoveAtAnyStepOfTheSwapLeavesTheOldSetupWhole)
{
    write_local_setup();
    auto const first = load({ raw_file("manifest.json", test::manifest_json()) });
    ASSERT_TRUE(first) << first.error();
    auto const before = test::setup_items(data_folder());
    auto const backups_before = test::snapshot(data("cloud-backups"));
    auto const bytes = test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } })));

    // Each live item is first taken into the change's own folder, with the undo record; a mark in
    // that folder then says the taking is over ("placing"); then the backup folder goes into
    // place, each live item into it and the loaded one into its place, and the new undo record.
    auto const backup = [&](std::string const& name) {
        return "cloud-backups/" + std::to_string(next_nanos.load()) + (name.empty() ? "" : "/" + name);
    };
    std::vector<std::function<std::string()>> const moved {
        [] { return "settings.json"; },
        [] { return "perf.json"; },
        [] { return "overlay.json"; },
        [] { return "mods"; },
        [] { return "cloud-undo.json"; },
        [] { return "placing"; },
        [&] { return backup(""); },
        [&] { return backup("settings.json"); },
        [] { return "settings.json"; },
        [&] { return backup("perf.json"); },
        [] { return "perf.json"; },
        [&] { return backup("overlay.json"); },
        [] { return "overlay.json"; },
        [&] { return backup("mods"); },
        [] { return "mods"; },
        [] { return "cloud-undo.json"; },
    };
    for (std::size_t step = 1; step <= moved.size(); ++step) {
        SCOPED_TRACE(step);
        renames = 0;
        failing_rename = static_cast<int>(step);
        auto const loaded = cloud::load_cloud_copy(bytes, steps());
        ASSERT_FALSE(loaded);
        auto const item = moved[step - 1]();
        // What failed: a move ("move settings.json in") or the change's own mark, which names nothing
        // the player knows ("change").
        auto const message = [&](std::string const& what) {
            return "Setup could not be loaded: Vask couldn't " + what + " its data folder "
                + data_folder().parent_path().string()
                + ": access to it is denied. Give your user access to it and try again. Your "
                  "setup is as it was.";
        };
        EXPECT_EQ(loaded.error(), message(item == "placing" ? "change" : "move " + item + " in"));
        EXPECT_EQ(test::setup_items(data_folder()), before);
        EXPECT_EQ(cloud::read_undo_record(), std::filesystem::path(*first));
        EXPECT_EQ(test::snapshot(data("cloud-backups")), backups_before);
        EXPECT_FALSE(staging_left());
    }
    failing_rename = 0;
    ASSERT_TRUE(cloud::load_cloud_copy(bytes, steps()));
    EXPECT_EQ(core::load_perf().preset, "other");
}

// Earlier versions named staging folders by their time alone: one from hours ago is a leftover,
// one from moments ago may be a load of such a version under way.
TEST_F(CloudLoad, StagingFoldersOfEarlierVersionsGoOnceTheyAreHoursOld)
{
    write_local_setup();
    auto const now = next_nanos.load();
    auto const old_stage = data_folder() / ("cloud-stage-" + std::to_string(now - 2 * 3'600'000'000'000ull));
    auto const recent_stage = data_folder() / ("cloud-stage-" + std::to_string(now - 60'000'000'000ull));
    test::write_file(old_stage / "settings.json", "{}");
    test::write_file(recent_stage / "settings.json", "{}");
    ASSERT_TRUE(load(test::good_copy_entries()));
    EXPECT_FALSE(std::filesystem::exists(old_stage));
    EXPECT_TRUE(std::filesystem::exists(recent_stage / "settings.json"));
}

// Loads killed at random moments, each followed by a load that runs to its end: no staging folder
// of ours is left, whatever moment the kill hit, and nothing of the same names that is not ours is
// touched.
TEST_F(CloudLoad, AKilledLoadLeavesNoStagingOnceTheNextLoadHasRun)
{
    write_local_setup();
    auto entries = test::good_copy_entries();
    for (int i = 0; i < 120; ++i)
        entries.push_back(raw_file("mods/font-1/files/content/fonts/f" + std::to_string(i) + ".ttf", std::string(48 * 1024, 'f')));
    auto const bytes = test::build_raw_zip(entries);
    // Real clocks, so that the killed loads and the next ones never share a folder name.
    auto real = cloud::system_sync_steps();
    real.client_running = [] { return false; };
    auto const held = data_folder() / ("cloud-stage-" + std::to_string(real.nanos()) + "-1");
    std::map<std::filesystem::path, std::string> const strangers {
        { data_folder() / "cloud-stage-notes.txt", "a file of that name" },
        { data_folder() / "cloud-stage-mine" / "f", "a folder that is no staging folder" },
        { held / "f", "a running process's" },
    };
    for (auto const& [path, content] : strangers)
        test::write_file(path, content);
    test::WaitingChild running({}, held);

    auto const run_child = [&] {
        pid_t const child = ::fork();
        if (child == 0)
            ::_exit(cloud::load_cloud_copy(bytes, real) ? 0 : 1);
        return child;
    };
    auto const start = std::chrono::steady_clock::now();
    int status = 0;
    ASSERT_EQ(::waitpid(run_child(), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, true);
    auto const whole = std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);

    std::mt19937 random(20250611);
    std::uniform_int_distribution<long> delay(0, whole.count());
    for (int round = 0; round < 12; ++round) {
        SCOPED_TRACE(round);
        pid_t const child = run_child();
        ::usleep(static_cast<useconds_t>(delay(random)));
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);

        auto const loaded = cloud::load_cloud_copy(bytes, real);
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(core::load_settings().accent, "#1E90FF");
        for (auto const& item : std::filesystem::directory_iterator(data_folder())) {
            auto const name = item.path().filename().string();
            EXPECT_TRUE(!name.starts_with("cloud-stage-") || strangers.contains(item.path())
                || strangers.contains(item.path() / "f"))
                << name;
            EXPECT_FALSE(name.starts_with("change-")) << name;
        }
        for (auto const& [path, content] : strangers)
            EXPECT_EQ(test::read_file(path), content);
        if (HasFailure())
            return;
    }
}

// An undo record that names no backup folder of its own (a path, an object) is no reason to lose
// what it held: the next load keeps it aside, each under a name of its own, and its own record reads.
TEST_F(CloudLoad, AnUndoRecordThatDoesNotReadIsKeptAsideByTheNextLoad)
{
    write_local_setup();
    for (auto const& [text, kept] : { std::pair { R"("../../elsewhere")", "cloud-undo.json.unreadable" },
             std::pair { "{}", "cloud-undo.json.unreadable-2" } }) {
        SCOPED_TRACE(text);
        write_file(data("cloud-undo.json"), text);
        EXPECT_FALSE(cloud::read_undo_record());
        auto const loaded = load(test::good_copy_entries());
        ASSERT_TRUE(loaded) << loaded.error();
        EXPECT_EQ(read_file(data(kept)), text);
        EXPECT_EQ(cloud::read_undo_record(), std::filesystem::path(*loaded));
    }
    EXPECT_EQ(read_file(data("cloud-undo.json.unreadable")), R"("../../elsewhere")");
}

// Whatever of a load is left in the data folder: its change's working folder, a staging folder,
// a temporary.
std::vector<std::string> load_leftovers(std::filesystem::path const& data)
{
    std::vector<std::string> found;
    for (auto const& item : std::filesystem::directory_iterator(data)) {
        auto const name = item.path().filename().string();
        if (name.starts_with("change-") || name.starts_with("cloud-stage-") || name.ends_with(".tmp"))
            found.push_back(name);
    }
    return found;
}

// A load whose moves fail for good from each one on, as on a disk that has failed, or whose failed
// move is followed by a failure of the roll-back's own mark, or of its first move back: the answer
// is true, that the setup is as it was (and it is), or that the load is kept and what the next start
// makes of it. Nothing the kept change names goes; a load or an undo asked for while it waits, on the
// disk that still fails, waits for it and says where it is; and on a disk that works again, two
// starts later, the old setup or the new one is whole with the undo that belongs to it.
TEST_F(CloudLoad, MovesThatKeepFailingAreToldTrulyAndTheNextStartMakesEitherSetupWhole)
{
    write_local_setup();
    ASSERT_TRUE(load({ raw_file("manifest.json", test::manifest_json()) }));
    auto const old_items = test::setup_items(data_folder());
    auto const old_undo = cloud::read_undo_record();
    ASSERT_TRUE(old_undo);
    auto const bytes = test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } })));
    auto const appdata = folder() / "appdata";
    auto const saved = folder() / "saved";
    std::filesystem::copy(appdata, saved, std::filesystem::copy_options::recursive);
    auto const restore = [&] {
        std::filesystem::remove_all(appdata);
        std::filesystem::copy(saved, appdata, std::filesystem::copy_options::recursive);
    };
    ASSERT_TRUE(cloud::load_cloud_copy(bytes, steps()));
    auto const new_items = test::setup_items(data_folder());
    ASSERT_NE(new_items, old_items);

    enum class Pattern { ForGood, ThenTheMark, ThenTheFirstMoveBack };
    std::map<std::string, int> told;
    // The sixteen moves of a load (see the test of single failures above).
    for (int first = 1; first <= 16; ++first) {
        for (auto const pattern : { Pattern::ForGood, Pattern::ThenTheMark, Pattern::ThenTheFirstMoveBack }) {
            SCOPED_TRACE("move " + std::to_string(first) + ", pattern " + std::to_string(static_cast<int>(pattern)));
            restore();
            renames = 0;
            failing_rename = first;
            failing_from = pattern == Pattern::ForGood ? first : 0;
            failing_again = pattern == Pattern::ThenTheMark ? first + 1
                : pattern == Pattern::ThenTheFirstMoveBack  ? first + 2
                                                            : 0;
            auto const loaded = cloud::load_cloud_copy(bytes, steps());
            ASSERT_FALSE(loaded);
            auto const& message = loaded.error();
            EXPECT_TRUE(message.starts_with("Setup could not be loaded: Vask couldn't ")) << message;
            EXPECT_EQ(message.find("os error"), std::string::npos) << message;
            auto const kept = test::change_folders(data_folder());
            auto expected = old_items;
            if (message.ends_with(" Your setup is as it was.")) {
                ++told["as it was"];
                EXPECT_EQ(test::setup_items(data_folder()), old_items);
                EXPECT_EQ(kept, std::vector<std::filesystem::path> {});
            } else {
                ASSERT_EQ(kept.size(), 1u) << message;
                auto const folder = kept.front().string();
                if (message.ends_with(" The load couldn't be undone either, so it is kept in " + folder
                        + ", and Vask finishes it at its next start: your cloud setup is then loaded whole.")) {
                    ++told["kept, to be made whole"];
                    expected = new_items;
                } else {
                    ++told["kept, to be put back"];
                    EXPECT_TRUE(message.ends_with(" Not all of the load could be undone, so the rest is kept in " + folder
                        + ", and Vask puts it back at its next start: your previous setup is then whole again."))
                        << message;
                }
                if (pattern == Pattern::ForGood) {
                    for (auto const& [refused, action] :
                        { std::pair { test::failure(cloud::load_cloud_copy(bytes, steps())), "load a cloud setup" },
                            std::pair { test::failure(cloud::undo_cloud_load(steps())),
                                "restore your previous setup" } }) {
                        SCOPED_TRACE(action);
                        EXPECT_NE(refused.find("it is kept in " + folder), std::string::npos) << refused;
                        EXPECT_TRUE(refused.ends_with(" Until then, Vask can't " + std::string(action) + "."))
                            << refused;
                    }
                }
            }
            failing_rename = failing_again = failing_from = 0;
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE("start " + std::to_string(start));
                EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
                EXPECT_EQ(test::setup_items(data_folder()), expected);
            }
            auto const undo = cloud::read_undo_record();
            ASSERT_TRUE(undo);
            if (expected == new_items)
                EXPECT_EQ(test::setup_items(*undo), old_items);
            else
                EXPECT_EQ(undo->filename(), old_undo->filename());
            EXPECT_EQ(load_leftovers(data_folder()), std::vector<std::string> {});
            EXPECT_EQ(test::empty_backups(data_folder()), std::vector<std::string> {});
            if (HasFailure())
                return;
        }
    }
    for (auto const& [answer, count] : told)
        RecordProperty(answer, count);
    EXPECT_EQ(told.size(), 3u);
}

// A load killed just before each of its file-system steps, then a start: the old setup whole with
// the undo it had, or the new one whole with an undo that brings the old one back, wherever the
// data folder is seen. A suite of its own, so that it runs beside the rest of the loads' tests.
class CloudLoadKills : public CloudLoad { };

TEST_F(CloudLoadKills, AKillAtAnyStepLeavesTheOldSetupOrTheNewOneWhole)
{
    write_local_setup();
    ASSERT_TRUE(load(test::good_copy_entries()));
    auto const old_items = test::setup_items(data_folder());
    auto const old_undo = cloud::read_undo_record();
    ASSERT_TRUE(old_undo);
    auto const old_backup = test::setup_items(*old_undo);
    auto const copy = folder() / "copy.zip";
    write_file(copy, test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } }))));

    std::map<std::string, std::string> new_items;
    int old_found = 0;
    int new_found = 0;
    auto const steps = test::kill_at_every_step({ "cloud-load", copy.string() },
        [&](std::filesystem::path const& home) {
            std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);
        },
        [&](std::filesystem::path const& home) { new_items = test::setup_items(home / "AppData" / "Vask"); },
        [&](long, std::filesystem::path const& home) {
            // The next start, on a copy of the data folder on another file system (another device
            // number, other inode numbers: a copied folder, or its disk mounted under another
            // number), and where it was.
            test::HomeElsewhere elsewhere(home);
            ASSERT_FALSE(elsewhere.path().empty());
            for (auto const& appdata : { elsewhere.path() / "AppData", home / "AppData" }) {
                SCOPED_TRACE(appdata);
                test::EnvGuard env;
                env.set("APPDATA", appdata.string());
                auto const data = appdata / "Vask";
                // What the next start does first.
                core::finish_cut_off_changes();
                auto const items = test::setup_items(data);
                auto const undo = cloud::read_undo_record();
                ASSERT_TRUE(undo);
                if (items == old_items) {
                    ++old_found;
                    EXPECT_EQ(undo->filename(), old_undo->filename());
                    EXPECT_EQ(test::setup_items(*undo), old_backup);
                } else {
                    ++new_found;
                    EXPECT_EQ(items, new_items);
                    EXPECT_EQ(test::setup_items(*undo), old_items);
                }
                EXPECT_EQ(load_leftovers(data), std::vector<std::string> {});
            }
        });
    ASSERT_TRUE(steps);
    RecordProperty("steps", static_cast<int>(*steps));
    EXPECT_NE(new_items, old_items);
    EXPECT_GT(old_found, 0);
    EXPECT_GT(new_found, 0);
}

// Runs of the load in processes of their own, killed or failing at each step: each kind a suite of
// its own, for the time they take.
class CloudLoadKilled : public CloudLoad { };
class CloudLoadOnAFailingDisk : public CloudLoad { };

// A load killed before its swap, at any step, leaves no backup folder: one made ahead of the swap
// would name a setup that is not in it.
TEST_F(CloudLoadKilled, AtAnyStepLeavesNoEmptyBackupFolder)
{
    write_local_setup();
    auto const copy = folder() / "copy.zip";
    write_file(copy, test::build_raw_zip({ raw_file("manifest.json", test::manifest_json()) }));
    auto const steps = test::kill_at_every_step(
        { "cloud-load", copy.string() },
        [&](std::filesystem::path const& home) {
            std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);
        },
        [](std::filesystem::path const&) {},
        [&](long, std::filesystem::path const& home) {
            core::finish_cut_off_changes();
            EXPECT_EQ(test::empty_backups(home / "AppData" / "Vask"), std::vector<std::string> {});
        });
    ASSERT_TRUE(steps);
}

// The same instant twice, or a clock set back, never makes a load or an undo meet the folder of an
// earlier one: each keeps what it replaced in a folder of its own.
TEST_F(CloudLoad, AClockThatRepeatsAnInstantMeetsNoEarlierFolder)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto same_instant = steps();
    same_instant.nanos = [] { return std::uint64_t { 1'765'000'000'000'000'000 }; };
    auto const backups = data_folder() / "cloud-backups";

    auto const first = cloud::load_cloud_copy(test::build_raw_zip(test::good_copy_entries()), same_instant);
    ASSERT_TRUE(first) << first.error();
    auto const first_items = test::setup_items(data_folder());
    auto const second = cloud::load_cloud_copy(
        test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } }))),
        same_instant);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ(*first, (backups / "1765000000000000000").string());
    EXPECT_EQ(*second, (backups / "1765000000000000001").string());
    EXPECT_EQ(test::setup_items(*first), before);
    EXPECT_EQ(test::setup_items(*second), first_items);

    auto const loaded = test::setup_items(data_folder());
    for (auto const* aside : { "before-undo-1765000000000000000", "before-undo-1765000000000000001" }) {
        SCOPED_TRACE(aside);
        auto const undone = cloud::undo_cloud_load(same_instant);
        ASSERT_TRUE(undone) << undone.error();
        EXPECT_EQ(*undone, (backups / aside).string());
        EXPECT_EQ(test::setup_items(data_folder()), first_items);
        EXPECT_EQ(test::setup_items(*undone), loaded);
        auto const again = cloud::load_cloud_copy(
            test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } }))),
            same_instant);
        ASSERT_TRUE(again) << again.error();
    }
}

// A disk that refuses any one step of a load, as a full one does: the message says what failed and
// what to do in the program's words, and names no folder that is not there; the setup is as it
// was, or loaded whole when only a flush or a clean-up after the swap failed; and the next start
// leaves nothing of the load behind.
TEST_F(CloudLoadOnAFailingDisk, AFullOrReadOnlyDiskIsToldInThePlayersWords)
{
    write_local_setup();
    ASSERT_TRUE(load(test::good_copy_entries()));
    auto const old_items = test::setup_items(data_folder());
    auto const old_undo = cloud::read_undo_record();
    auto const copy = folder() / "copy.zip";
    write_file(copy, test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } }))));
    auto const prepare = [&](std::filesystem::path const& home) {
        std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);
    };

    // A data folder on a read-only disk refuses the first step.
    test::TempDir read_only;
    prepare(read_only.path());
    auto const refused = test::run_change({ "cloud-load", copy.string() }, 0, read_only.path(), { 1, EROFS });
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.message,
        "Vask couldn't unpack the cloud copy in its data folder " + (read_only / "AppData" / "Vask").string()
            + ": the disk is read-only. Make it writable and try again.");

    int failed = 0;
    auto const steps = test::fail_at_every_step({ "cloud-load", copy.string() }, ENOSPC, prepare,
        [&](long, std::filesystem::path const& home, test::StepRun const& run) {
            auto const data = home / "AppData" / "Vask";
            core::finish_cut_off_changes();
            auto const items = test::setup_items(data);
            if (run.exit_code == 0) {
                EXPECT_NE(items, old_items);
                EXPECT_EQ(core::load_perf().preset, "other");
            } else {
                ++failed;
                EXPECT_EQ(run.exit_code, 1);
                test::expect_full_disk_words(run.message);
                if (run.message.starts_with("Setup could not be loaded: ")) {
                    EXPECT_TRUE(run.message.ends_with(" Your setup is as it was.")) << run.message;
                }
                EXPECT_EQ(items, old_items);
                ASSERT_TRUE(cloud::read_undo_record());
                EXPECT_EQ(cloud::read_undo_record()->filename(), old_undo->filename());
            }
            EXPECT_EQ(test::empty_backups(data), std::vector<std::string> {});
            EXPECT_EQ(load_leftovers(data), std::vector<std::string> {});
        });
    ASSERT_TRUE(steps);
    EXPECT_GT(failed, 10);
}

// A load on a disk whose renames fail for good from each step on, then two starts on a disk that
// works again: every answer is true (the setup as it was, or the load kept and what the next start
// makes of it), and after the starts the old setup or the new one is whole with the undo that belongs
// to it, nothing of the load left behind.
// A suite of its own, for the time it takes.
class CloudLoadOnADiskThatFailed : public CloudLoad { };

TEST_F(CloudLoadOnADiskThatFailed, RenamesFailingForGoodFromAnyStepAreToldTrulyAndEndWhole)
{
    write_local_setup();
    ASSERT_TRUE(load(test::good_copy_entries()));
    auto const old_items = test::setup_items(data_folder());
    auto const old_undo = cloud::read_undo_record();
    ASSERT_TRUE(old_undo);
    auto const copy = folder() / "copy.zip";
    write_file(copy, test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } }))));

    std::map<std::string, int> told;
    auto const steps = test::fail_from_every_step({ "cloud-load", copy.string() }, { 0, ENOSPC, false, true, "rename" },
        [&](std::filesystem::path const& home) {
            std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);
        },
        [&](long, std::filesystem::path const& home, test::StepRun const& run) {
            auto const data = home / "AppData" / "Vask";
            auto const& message = run.message;
            bool loaded = run.exit_code == 0;
            if (loaded) {
                ++told["loaded"];
            } else {
                EXPECT_EQ(run.exit_code, 1);
                test::expect_full_disk_words(message);
                if (message.ends_with(" Your setup is as it was.") || !message.starts_with("Setup could not be loaded: ")) {
                    ++told[message.starts_with("Setup could not be loaded: ") ? "as it was" : "refused before the swap"];
                    EXPECT_EQ(test::setup_items(data), old_items) << message;
                    EXPECT_EQ(test::change_folders(data), std::vector<std::filesystem::path> {}) << message;
                } else if (message.find(" The load couldn't be undone either, so it is kept in ") != std::string::npos) {
                    ++told["kept, to be made whole"];
                    EXPECT_TRUE(message.ends_with(", and Vask finishes it at its next start: your cloud setup is then "
                                                  "loaded whole."))
                        << message;
                    loaded = true;
                } else {
                    ++told["kept, to be put back"];
                    EXPECT_TRUE(message.ends_with(", and Vask puts it back at its next start: your previous setup is "
                                                  "then whole again."))
                        << message;
                }
            }
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE("start " + std::to_string(start));
                EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
                auto const undo = cloud::read_undo_record();
                ASSERT_TRUE(undo);
                if (loaded) {
                    EXPECT_EQ(core::load_perf().preset, "other");
                    EXPECT_EQ(test::setup_items(*undo), old_items);
                } else {
                    EXPECT_EQ(test::setup_items(data), old_items);
                    EXPECT_EQ(undo->filename(), old_undo->filename());
                }
            }
            EXPECT_EQ(test::empty_backups(data), std::vector<std::string> {});
            EXPECT_EQ(load_leftovers(data), std::vector<std::string> {});
        });
    ASSERT_TRUE(steps);
    RecordProperty("steps", static_cast<int>(*steps));
    for (auto const& [answer, count] : told)
        RecordProperty(answer, count);
    EXPECT_GT(told["kept, to be made whole"], 0);
}

// A load made whole whose clean-up cannot remove what it replaced (the earlier undo record, taken
// into its folder), on a disk that refuses those removals for good: it keeps its list of moves, so
// the next start finds it made and only clears it up, saying nothing, never that it was cut off.
TEST_F(CloudLoadOnAFailingDisk, ALoadWhoseCleanUpFailsIsClearedByTheNextStartWithoutAWord)
{
    write_local_setup();
    ASSERT_TRUE(load(test::good_copy_entries()));
    auto const old_items = test::setup_items(data_folder());
    auto const copy = folder() / "copy.zip";
    write_file(copy, test::build_raw_zip(test::good_copy_entries(test::manifest_json({ { "preset", R"("other")" } }))));
    test::TempDir home;
    std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);

    auto const run = test::run_change(
        { "cloud-load", copy.string() }, 0, home.path(), { 1, EIO, false, true, "unlink", "/taken-" });
    EXPECT_EQ(run.exit_code, 0) << run.message;
    EXPECT_EQ(run.failed_call, "unlink");
    test::EnvGuard env;
    env.set("APPDATA", (home / "AppData").string());
    auto const data = home / "AppData" / "Vask";
    EXPECT_EQ(test::change_folders(data).size(), 1u);
    EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
    EXPECT_EQ(core::load_perf().preset, "other");
    ASSERT_TRUE(cloud::read_undo_record());
    EXPECT_EQ(test::setup_items(*cloud::read_undo_record()), old_items);
    EXPECT_EQ(load_leftovers(data), std::vector<std::string> {});
}

} // namespace
