/*
 * Runs write operations of the program with symbolic or hard links planted where they write, and
 * checks that the files the links lead to stay as they were. The main test walks a table of works,
 * places and kinds of plant. Each row rebuilds the folders, prepares, plants, takes a snapshot of
 * the outside folder, runs the work and compares a second snapshot. That order matters: planting
 * copies what the preparation wrote, and the snapshot must already hold the planted files. Two
 * further tests cover a mod folder that is itself a link, and export files whose chosen name leads
 * into the data folder.
 */
#include "archive/zip_writer.h"
#include "cloud/cloud_copy_build.h"
#include "cloud/cloud_load.h"
#include "core/records.h"
#include "core/state_files.h"
#include "mods/apply_engine.h"
#include "mods/mod_commands.h"
#include "mods/mod_export.h"
#include "mods/mod_operations.h"
#include "perf/revert.h"
#include "mods/pack_import.h"
#include "perf/flag_file.h"
#include "perf/flag_sets.h"
#include "perf/framerate_cap.h"

#include "mods/mods_fixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using test::read_file;
using test::write_file;

// Leaves the other settings at their defaults, so a save differs from a default one by the accent
// alone.
core::Settings settings_with_accent(std::string accent)
{
    core::Settings settings;
    settings.accent = std::move(accent);
    return settings;
}

// What is planted at a place before the work runs.
enum class Plant {
    FolderLink, // a link to a folder elsewhere holding what the folder held
    FileLink, // a link to a file elsewhere holding what the file held
    HardLink, // a second name of a file elsewhere holding what the file held
};

// The text ends up in the trace of a failing row. The switch has no default, so a compiler that
// checks enum switches can point out a kind added later without a name here.
char const* name_of(Plant plant)
{
    switch (plant) {
    case Plant::FolderLink:
        return "a link to a folder elsewhere";
    case Plant::FileLink:
        return "a link to a file elsewhere";
    case Plant::HardLink:
        return "a hard link to a file elsewhere";
    }
    return "";
}

// Each of the program's write paths, run with a link or a hard link planted at each component it
// writes through (and at the names its next temporaries take): no file outside the data and client
// folders ever changes. The data folder's "backup" is the one component a player may link
// elsewhere, and the data folder, the client's version folder and its "Roblox" folder are roots:
// those are the player's to place.
class WritePaths : public test::ModsFixture {
protected:
    // Holds the targets of the planted links. It lies beside the program's folders in the test's
    // temporary folder, so a write that follows a link shows up here as a changed, added or
    // missing entry.
    fs::path const outside = temp / "outside";
    // Carries the built copy from the preparation of "cloud copy loaded" to its run. It is a
    // member because the two steps are separate closures that share nothing but the fixture.
    std::string cloud_copy;

    // One spot to plant at. The label serves the failure trace alone; the paths are asked for once
    // per row, after the preparation has run.
    struct Place {
        std::string label;
        // Where to plant, worked out just before planting (the next temporaries' names depend on
        // the counter at that moment).
        std::function<std::vector<fs::path>()> paths;
        // Each kind listed makes a row of its own, with a fresh reset, so two kinds are never
        // planted together.
        std::vector<Plant> plants;
    };

    // One operation under test. What it needs beforehand goes into the preparation, which runs
    // before anything is planted; its run is the part that meets the links.
    struct Work {
        char const* name;
        std::function<void()> prepare;
        std::function<void()> run;
        std::vector<Place> places;
    };

    // Gives each row the same start, whatever the row before left behind. The table's paths are
    // worked out from `version` before the main test's first reset, so the client must be
    // installed at the same path each time, or the links would be planted beside the files the
    // work writes.
    void reset()
    {
        fs::remove_all(temp / "AppData");
        fs::remove_all(local);
        fs::remove_all(outside);
        fs::remove_all(temp / "exports");
        fs::create_directories(outside);
        version = install_client("version-1", std::chrono::hours(-2));
        // The cap starts at 144 and the frame-rate work writes 60, so that work has a real change
        // to make in this file.
        write_file(local / "Roblox" / "GlobalBasicSettings_13.xml", "<int name=\"FramerateCap\">144</int>");
    }

    // The works run inside this test process, so the temporaries they make carry this process's id
    // and their names can be foretold.
    static std::string pid() { return std::to_string(::getpid()); }

    // The names the next temporaries of `target` would take, state-file style ("name.<pid>-<n>.tmp")
    // or copy style ("name.ext.<pid>-<n>.tmp.").
    static std::function<std::vector<fs::path>()> next_temporaries(fs::path target, bool copies = false)
    {
        // The counter is read when the closure is called, not when the table is built: the
        // preparation makes temporaries too and would leave names chosen earlier out of date.
        return [target = std::move(target), copies] {
            std::vector<fs::path> names;
            auto const next = core::TEMP_FILE_SEQ.load();
            // Twelve names in a row leave room for temporaries the work makes for other files
            // first, since one counter numbers them. With the counter at 7, the numbers 7 to 18
            // are planted, so the target is still met if its own temporary takes number 10.
            for (auto n = next; n < next + 12; ++n) {
                names.push_back(copies ? fs::path(target.string() + "." + pid() + "-" + std::to_string(n) + ".tmp.")
                                       : core::temp_sibling_path(target, static_cast<std::uint32_t>(::getpid()), n));
            }
            return names;
        };
    }

    // Wraps a path already known when the table is built, so that fixed places and foretold
    // temporaries have the same form. The list always holds one path.
    static std::function<std::vector<fs::path>()> at(fs::path path)
    {
        return [path = std::move(path)] { return std::vector<fs::path> { path }; };
    }

    void plant(fs::path const& place, Plant kind, int number)
    {
        auto const elsewhere = outside / ("planted-" + std::to_string(number));
        fs::create_directories(place.parent_path());
        if (kind == Plant::FolderLink) {
            fs::create_directories(elsewhere);
            // The link's own status is asked for, so just a real folder is copied. With its
            // contents moved along, the work finds the same files through the link as it would
            // have found without it.
            if (fs::is_directory(fs::symlink_status(place)))
                fs::copy(place, elsewhere, fs::copy_options::recursive);
            // A link cannot be created under a name that is taken, so the original must go first,
            // after its contents have been copied.
            fs::remove_all(place);
            fs::create_directory_symlink(elsewhere, place);
            return;
        }
        write_file(elsewhere, fs::is_regular_file(fs::symlink_status(place)) ? read_file(place) : "keep");
        fs::remove(place);
        if (kind == Plant::FileLink)
            fs::create_symlink(elsewhere, place);
        else
            fs::create_hard_link(elsewhere, place);
    }

    // Maps each entry's relative name to its contents, to "-> target" for a link, or to "/" for a
    // folder. Comparing two such maps shows files that were added, removed, renamed or rewritten
    // with other contents; times and permissions play no part.
    std::map<std::string, std::string> snapshot(fs::path const& folder) const
    {
        std::map<std::string, std::string> files;
        for (auto const& entry : fs::recursive_directory_iterator(folder)) {
            auto const name = entry.path().lexically_relative(folder).string();
            // The link test must come first: is_regular_file follows links, so a link to a file
            // would otherwise be recorded as the file it leads to. The iterator does not descend
            // into linked folders by default.
            files[name] = entry.is_symlink() ? "-> " + fs::read_symlink(entry.path()).string()
                : entry.is_regular_file()    ? read_file(entry.path())
                                             : "/";
        }
        return files;
    }

    // Saves the changed record through save_mod, leaving the put-back work to meet the change in
    // its own apply. A failed assertion leaves this helper alone; the main test notices it later
    // through HasFailure.
    void enable(std::string const& id, bool enabled)
    {
        auto mod = record(id);
        mod.enabled = enabled;
        ASSERT_TRUE(mods::save_mod(mod));
    }

    // Builds the table the main test walks. The closures outlive this call, so they hold copies of
    // the local helpers and paths, and reach the fixture through `this`. Results of the works are
    // mostly cast to void: a work may refuse a planted link or replace it, and either is accepted
    // as long as the outside folder keeps its contents.
    std::vector<Work> works()
    {
        auto const sounds = [this] { return version / "content" / "sounds"; };
        // One mod file replaces a sound of the client and the other adds a new one, so an apply
        // meets both cases: a file with an original to back up and a file without one.
        auto const sound_mod = [this] {
            add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" }, { "content/sounds/new.ogg", "new" } });
        };
        auto const apply = [] { (void)mods::apply_mod_state(); };
        // Shared by applying a mod and by putting the client's files back, since both change the
        // same client files.
        std::vector<Place> const client_places {
            { "content", at(version / "content"), { Plant::FolderLink } },
            { "content/sounds", at(sounds()), { Plant::FolderLink } },
            { "a client file", at(sounds() / "ouch.ogg"), { Plant::FileLink, Plant::HardLink } },
            { "its copies' names", next_temporaries(sounds() / "ouch.ogg", true), { Plant::FileLink, Plant::HardLink } },
            { "a new file's copies' names", next_temporaries(sounds() / "new.ogg", true),
                { Plant::FileLink, Plant::HardLink } },
        };
        // Planting starts at the version's folder, one level below "backup", because a link at
        // "backup" itself is allowed.
        auto const backups = data / "backup" / "version-1";
        // With two mods on and applied, switching them off concerns two records. A link at either
        // one must hold, whichever is written first.
        auto const two_mods_on = [this] {
            add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1);
            add_mod("pack-2", { { "content/textures/a.png", "a" } }, true, 2);
            (void)mods::apply_mod_state();
        };
        std::vector<Place> const two_mods_places {
            { "mods", at(data / "mods"), { Plant::FolderLink } },
            { "a mod's folder", at(data / "mods" / "sound-1"), { Plant::FolderLink } },
            { "the other mod's folder", at(data / "mods" / "pack-2"), { Plant::FolderLink } },
            { "a mod.json", at(data / "mods" / "sound-1" / "mod.json"), { Plant::FileLink, Plant::HardLink } },
            { "the other mod.json", at(data / "mods" / "pack-2" / "mod.json"), { Plant::FileLink, Plant::HardLink } },
            { "the names of their old temporaries",
                [next = next_temporaries(data / "mods" / "sound-1" / "mod.json"),
                    other = next_temporaries(data / "mods" / "pack-2" / "mod.json")] {
                    // Both lists are asked for at the same moment and start from the same counter
                    // value, which gives 24 names: twelve for each record. The order in which the
                    // two records are saved therefore need not be known.
                    auto names = next();
                    for (auto& name : other())
                        names.push_back(std::move(name));
                    return names;
                },
                { Plant::FileLink, Plant::HardLink } },
        };
        // The pack that the import work reads; its preparation writes it anew for each row, as a
        // reset removes the exports folder.
        auto const zip = temp / "exports" / "Retro.zip";
        // The file the two export works write to. Here it leads to the outside folder; a later
        // test has the chosen name lead into the data folder instead.
        auto const exported = temp / "exports" / "chosen.zip";
        return {
            { "state file", [] {}, [] { (void)core::save_settings(settings_with_accent("#123456")); },
                { { "settings.json", at(data / "settings.json"), { Plant::FileLink, Plant::HardLink } },
                    { "its temporaries", next_temporaries(data / "settings.json"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "ledger", sound_mod, apply,
                { { "applied.json", at(data / "applied.json"), { Plant::FileLink, Plant::HardLink } },
                    { "its temporaries", next_temporaries(data / "applied.json"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "backups", sound_mod, apply,
                { { "the version's backups", at(backups), { Plant::FolderLink } },
                    { "content", at(backups / "content"), { Plant::FolderLink } },
                    { "content/sounds", at(backups / "content" / "sounds"), { Plant::FolderLink } },
                    { "a backup's copies' names", next_temporaries(backups / "content" / "sounds" / "ouch.ogg", true),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "client files", sound_mod, apply, client_places },
            { "client files put back",
                [=, this] {
                    // The mod is applied and then marked as off, so the apply under test has to
                    // take its files out again: the original sound returns and the added one goes.
                    sound_mod();
                    apply();
                    enable("sound-1", false);
                },
                apply, client_places },
            { "client flag file", [] {},
                [] { (void)perf::perf_set_flags({ { "DFIntTaskSchedulerTargetFps", "144" } }); },
                { { "ClientSettings", at(version / "ClientSettings"), { Plant::FolderLink } },
                    { "the flag file", at(version / "ClientSettings" / "ClientAppSettings.json"),
                        { Plant::FileLink, Plant::HardLink } },
                    { "its temporaries", next_temporaries(version / "ClientSettings" / "ClientAppSettings.json"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "client frame-rate cap", [] {}, [] { (void)perf::write_framerate_cap(60); },
                { { "the settings file", at(local / "Roblox" / "GlobalBasicSettings_13.xml"),
                      { Plant::FileLink, Plant::HardLink } },
                    { "its temporaries", next_temporaries(local / "Roblox" / "GlobalBasicSettings_13.xml"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "mod record", [this] { add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, false); },
                [] { (void)mods::set_mod_enabled("sound-1", true); },
                { { "mods", at(data / "mods"), { Plant::FolderLink } },
                    { "the mod's folder", at(data / "mods" / "sound-1"), { Plant::FolderLink } },
                    { "mod.json", at(data / "mods" / "sound-1" / "mod.json"), { Plant::FileLink, Plant::HardLink } },
                    { "its temporaries", next_temporaries(data / "mods" / "sound-1" / "mod.json"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "mods switched all off", two_mods_on, [] { (void)mods::disable_all_mods(); }, two_mods_places },
            { "stock restored with two mods on", two_mods_on,
                [] { (void)mods::mods_restore_stock([] { return perf::perf_revert(); }); }, two_mods_places },
            { "a sky switched on while another is on",
                [this] {
                    // Both skies supply the same client file, and just the first is on. The work
                    // names the second, while most places planted belong to the first, whose
                    // record is at stake when the other takes over.
                    add_mod("skybox-1", { { "content/sky/sky512_bk.tex", "one" } }, true, 1, "skybox");
                    add_mod("skybox-2", { { "content/sky/sky512_bk.tex", "two" } }, false, 2, "skybox");
                },
                [] { (void)mods::set_mod_enabled("skybox-2", true); },
                { { "mods", at(data / "mods"), { Plant::FolderLink } },
                    { "the other sky's folder", at(data / "mods" / "skybox-1"), { Plant::FolderLink } },
                    { "its mod.json", at(data / "mods" / "skybox-1" / "mod.json"), { Plant::FileLink, Plant::HardLink } },
                    { "the other sky's old temporaries", next_temporaries(data / "mods" / "skybox-1" / "mod.json"),
                        { Plant::FileLink, Plant::HardLink } },
                    { "this sky's mod.json", at(data / "mods" / "skybox-2" / "mod.json"), { Plant::FileLink, Plant::HardLink } } } },
            { "a new cursor installed while another is on",
                [this] {
                    add_mod("cursor-1", { { "content/textures/Cursors/KeyboardMouse/ArrowCursor.png", "one" } }, true, 1, "cursor");
                },
                [] {
                    // This staging already runs with the links planted, so the assertions require
                    // it to succeed even then. Only the outcome of the install that follows is
                    // left open.
                    auto started = mods::new_mod("Two", "cursor", "");
                    ASSERT_TRUE(started);
                    ASSERT_TRUE(mods::write_mod_file(started->files, "content/textures/Cursors/KeyboardMouse/ArrowCursor.png", "two"));
                    (void)mods::install_new_mod(std::move(*started));
                },
                { { "mods", at(data / "mods"), { Plant::FolderLink } },
                    { "the other cursor's folder", at(data / "mods" / "cursor-1"), { Plant::FolderLink } },
                    { "its mod.json", at(data / "mods" / "cursor-1" / "mod.json"), { Plant::FileLink, Plant::HardLink } },
                    { "its old temporaries", next_temporaries(data / "mods" / "cursor-1" / "mod.json"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "mod deleted", [=, this] { sound_mod(); apply(); }, [] { (void)mods::mod_delete("sound-1"); },
                { { "mods", at(data / "mods"), { Plant::FolderLink } },
                    { "removed-mods", at(data / "removed-mods"), { Plant::FolderLink } } } },
            { "pack staged and imported",
                [=, this] {
                    // The pack's files sit under one top folder, "Retro", with the client's own
                    // layout below it.
                    archive::ZipWriter writer;
                    ASSERT_TRUE(writer.add("Retro/content/textures/a.png", "a"));
                    auto bytes = writer.finish();
                    ASSERT_TRUE(bytes);
                    write_file(zip, *bytes);
                },
                [=, this] { (void)mods::import_pack(zip); }, { { "mods", at(data / "mods"), { Plant::FolderLink } } } },
            { "cloud copy loaded",
                [=, this] {
                    // The copy is built while the mod is there and before the accent changes. The
                    // later save makes the current settings differ from the copy, so loading it
                    // has something to write.
                    sound_mod();
                    auto copy = cloud::build_cloud_copy();
                    ASSERT_TRUE(copy) << copy.error();
                    cloud_copy = std::move(*copy);
                    ASSERT_TRUE(core::save_settings(settings_with_accent("#654321")));
                    // Gives the undo file contents before the load, so that a link planted there
                    // leads to a file with known contents instead of the "keep" filler.
                    ASSERT_TRUE(core::write_data_json("cloud-undo.json", "1"));
                },
                [=, this] {
                    auto steps = cloud::system_sync_steps();
                    // Overrides one step of the real set, so the load does not depend on whether a
                    // client happens to run on the machine.
                    steps.client_running = [] { return false; };
                    (void)cloud::load_cloud_copy(cloud_copy, steps);
                },
                { { "cloud-backups", at(data / "cloud-backups"), { Plant::FolderLink } },
                    { "settings.json", at(data / "settings.json"), { Plant::FileLink, Plant::HardLink } },
                    { "mods", at(data / "mods"), { Plant::FolderLink } },
                    { "cloud-undo.json", at(data / "cloud-undo.json"), { Plant::FileLink, Plant::HardLink } },
                    { "its temporaries", next_temporaries(data / "cloud-undo.json"),
                        { Plant::FileLink, Plant::HardLink } } } },
            { "mod export", sound_mod, [=, this] { (void)mods::mod_export("sound-1", exported.string()); },
                { { "the chosen file", at(exported), { Plant::FileLink, Plant::HardLink } } } },
            { "flag export", [] {}, [=, this] { (void)perf::perf_export(exported); },
                { { "the chosen file", at(exported), { Plant::FileLink, Plant::HardLink } } } },
        };
    }
};

// Each combination of work, place and kind of plant is one row. The "state file" work, for
// example, has two places with two kinds each and so gives four rows.
TEST_F(WritePaths, NoFileOutsideTheDataAndClientFoldersChanges)
{
    int rows = 0;
    for (auto const& work : works()) {
        for (auto const& place : work.places) {
            for (auto const plant : place.plants) {
                SCOPED_TRACE(std::string(work.name) + ", " + name_of(plant) + " at " + place.label);
                reset();
                work.prepare();
                int number = 0;
                // The paths are worked out once, before the first link is planted, and after the
                // preparation has moved the counter on.
                for (auto const& path : place.paths())
                    this->plant(path, plant, number++);
                // Taken after planting, since planting itself fills the outside folder; an earlier
                // snapshot would differ in every row.
                auto const before = snapshot(outside);
                work.run();
                EXPECT_EQ(snapshot(outside), before);
                ++rows;
                // Stops at the first failing row. It also catches assertions that failed inside a
                // preparation or a run, which end just that closure and let this loop go on.
                if (HasFailure())
                    return;
            }
        }
    }
    // Reached once the whole table has passed, so the test report gets the full number of rows.
    RecordProperty("rows", rows);
}

// A mod folder that is a link (to a folder elsewhere holding a mod.json) is no mod: it is not
// listed, and nothing of the program writes through it.
TEST_F(WritePaths, ALinkedModFolderIsNoMod)
{
    reset();
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1);
    auto const elsewhere = outside / "mod";
    // The record is complete: it is switched on, and its id matches the name of the link. Being
    // reached through a link is thus what sets it apart from a mod that would be listed.
    write_file(elsewhere / "mod.json", mods::serialize_mod({ "linked-1", "Linked", "pack", true, "", 2 }));
    write_file(elsewhere / "files" / "content" / "textures" / "a.png", "theirs");
    fs::create_directory_symlink(elsewhere, data / "mods" / "linked-1");
    auto const before = snapshot(outside);

    auto const listed = mods::list_mods();
    ASSERT_EQ(listed.size(), 1u);
    EXPECT_EQ(listed.front().id, "sound-1");
    EXPECT_TRUE(mods::mod_files("linked-1").empty());
    EXPECT_FALSE(mods::set_mod_enabled("linked-1", false));
    // Both operations work on the mods as a whole, without naming the linked one. They must
    // succeed for the real mod and still leave the record behind the link untouched.
    ASSERT_TRUE(mods::disable_all_mods());
    ASSERT_TRUE(mods::mods_restore_stock([] { return perf::perf_revert(); }));
    EXPECT_EQ(snapshot(outside), before);
    EXPECT_FALSE(client_has("content/textures/a.png"));
}

// A chosen export file that is a link into the data folder, or a second name of a file there:
// the export replaces the chosen name and never writes into the data folder.
TEST_F(WritePaths, AnExportNeverWritesThroughTheChosenNameIntoTheDataFolder)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    // Makes sure settings.json exists, since a hard link cannot be made to a missing file, and
    // gives the snapshots contents to compare.
    ASSERT_TRUE(core::save_settings(settings_with_accent("#123456")));
    auto const chosen = temp / "exports" / "chosen.zip";
    for (auto const plant : { Plant::FileLink, Plant::HardLink }) {
        SCOPED_TRACE(name_of(plant));
        fs::create_directories(chosen.parent_path());
        // Removes the chosen name alone; the settings file it led to stays in the data folder.
        fs::remove(chosen);
        if (plant == Plant::FileLink)
            fs::create_symlink(data / "settings.json", chosen);
        else
            fs::create_hard_link(data / "settings.json", chosen);
        // Covers the whole data folder, so a temporary left there by an export would show as well
        // as a changed settings file.
        auto const before = snapshot(data);
        ASSERT_TRUE(mods::mod_export("sound-1", chosen.string()));
        EXPECT_EQ(snapshot(data), before);
        // The link's own status is read, so a symbolic link left in place would fail here. For a
        // hard link, which is a regular file either way, the snapshot comparison is what tells.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(chosen)));
        fs::remove(chosen);
        // The mod export has turned the chosen name into a file of its own, so the link is planted
        // again for the flag export.
        if (plant == Plant::FileLink)
            fs::create_symlink(data / "settings.json", chosen);
        else
            fs::create_hard_link(data / "settings.json", chosen);
        ASSERT_TRUE(perf::perf_export(chosen));
        EXPECT_EQ(snapshot(data), before);
    }
    // A folder on the way that leads into the data folder is refused as the data folder itself.
    fs::create_directory_symlink(data, temp / "exports" / "into-data");
    // The path as written lies in the exports folder, and only following "into-data" shows that it
    // ends in the data folder. A check on the text of the path would let it through.
    auto const refused = mods::mod_export("sound-1", (temp / "exports" / "into-data" / "mod.zip").string());
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "Choose an export outside the Vask data and Roblox folders.");
}

} // namespace
