#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "cloud/load_commands.h"
#include "cloud/undo_record.h"
#include "core/file_change.h"
#include "core/state_files.h"
#include "overlay/values.h"

#include "setup_fixture.h"

#include "support/kill_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {

using test::raw_file;
using test::write_file;

class CloudUndo : public test::SetupTest {
protected:
    std::filesystem::path load_good_copy()
    {
        auto const loaded = cloud::load_cloud_copy(test::build_raw_zip(test::good_copy_entries()), steps());
        EXPECT_TRUE(loaded) << loaded.error();
        return loaded.value_or("");
    }
};

TEST_F(CloudUndo, BringsBackThePreviousSetupByteForByteOnce)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto const kept = load_good_copy();
    auto const loaded = test::setup_items(data_folder());

    auto const undone = cloud::undo_cloud_load(steps());
    ASSERT_TRUE(undone) << undone.error();
    auto const aside = data_folder() / "cloud-backups" / ("before-undo-" + std::to_string(next_nanos.load()));
    EXPECT_EQ(*undone, aside.string());
    EXPECT_EQ(test::setup_items(data_folder()), before);
    // The setup the load brought is kept aside; the load's backup folder is left, emptied.
    EXPECT_EQ(test::setup_items(aside), loaded);
    EXPECT_TRUE(std::filesystem::is_empty(kept));
    EXPECT_FALSE(std::filesystem::exists(data("cloud-undo.json")));
    EXPECT_FALSE(cloud::read_undo_record());
    EXPECT_EQ(test::failure(cloud::undo_cloud_load(steps())), cloud::NOTHING_TO_UNDO_MESSAGE);
}

TEST_F(CloudUndo, AnItemTheOldSetupLackedIsAbsentAgain)
{
    write_file(data("settings.json"), "{}");
    load_good_copy();
    ASSERT_TRUE(std::filesystem::exists(data("overlay.json")));
    test::RecordingApp app;
    auto const reply = cloud::cloud_undo(app, steps());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_FALSE(std::filesystem::exists(data("overlay.json")));
    EXPECT_FALSE(std::filesystem::exists(data("perf.json")));
    EXPECT_FALSE(std::filesystem::exists(data("mods")));
    EXPECT_EQ(test::read_file(data("settings.json")), "{}");
    // With no overlay file the defaults are in force again.
    EXPECT_EQ(app.keys.registered, std::vector<std::string> { test::canonical_hotkey("Ctrl+Shift+B") });
}

TEST_F(CloudUndo, FindsNothingToUndoWithoutAUsableRecord)
{
    write_local_setup();
    write_file(data("cloud-backups/123/unrelated.txt"), "x");
    write_file(data("cloud-backups/456/settings.json"), "{}");
    struct Case {
        char const* what;
        char const* record; // nullptr: no file
    };
    Case const cases[] = {
        { "no record", nullptr },
        { "empty", "\"\"" },
        { "not digits", "\"12a\"" },
        { "a path", "\"../456\"" },
        { "not a string", "456" },
        { "a folder without setup items", "\"123\"" },
        { "a folder that is gone", "\"789\"" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove(data("cloud-undo.json"));
        if (c.record)
            write_file(data("cloud-undo.json"), c.record);
        auto const before = test::snapshot(data_folder());
        EXPECT_EQ(test::failure(cloud::undo_cloud_load(steps())), cloud::NOTHING_TO_UNDO_MESSAGE);
        EXPECT_EQ(test::snapshot(data_folder()), before);
    }
}

TEST_F(CloudUndo, RefusesWhileTheClientRunsWithoutMakingAFolder)
{
    write_local_setup();
    load_good_copy();
    auto const before = test::snapshot(data_folder());
    client_running = true;
    EXPECT_EQ(test::failure(cloud::undo_cloud_load(steps())), cloud::CLOSE_CLIENT_TO_UNDO_MESSAGE);
    EXPECT_EQ(test::snapshot(data_folder()), before);
}

// Each move of the restore failing in turn: the loaded setup is live and whole again, the record
// still names the load, no "before-undo" folder is left, the message names what failed and where
// the previous setup still is, and a later undo restores the previous setup exactly.
TEST_F(CloudUndo, AFailedMoveAtAnyStepLeavesTheLoadedSetupAndCanBeRetried)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto const kept = load_good_copy();
    auto const loaded = test::setup_items(data_folder());
    auto const backups = test::snapshot(data("cloud-backups"));
    auto const kept_item = [&](char const* name) { return "cloud-backups/" + kept.filename().string() + "/" + name; };

    // Each live item and each kept one is first taken into the change's own folder, with the undo
    // record; a mark in that folder then says the taking is over ("placing"); then the "before-undo"
    // folder goes into place, each live item into it and the kept one into its place.
    auto const before_undo = [&](std::string const& name) {
        return "cloud-backups/before-undo-" + std::to_string(next_nanos.load()) + (name.empty() ? "" : "/" + name);
    };
    std::vector<std::function<std::string()>> const moved {
        [] { return "settings.json"; },
        [&] { return kept_item("settings.json"); },
        [] { return "perf.json"; },
        [&] { return kept_item("perf.json"); },
        [] { return "overlay.json"; },
        [&] { return kept_item("overlay.json"); },
        [] { return "mods"; },
        [&] { return kept_item("mods"); },
        [] { return "cloud-undo.json"; },
        [] { return "placing"; },
        [&] { return before_undo(""); },
        [&] { return before_undo("settings.json"); },
        [] { return "settings.json"; },
        [&] { return before_undo("perf.json"); },
        [] { return "perf.json"; },
        [&] { return before_undo("overlay.json"); },
        [] { return "overlay.json"; },
        [&] { return before_undo("mods"); },
        [] { return "mods"; },
    };
    for (std::size_t step = 1; step <= moved.size(); ++step) {
        SCOPED_TRACE(step);
        renames = 0;
        failing_rename = static_cast<int>(step);
        auto const undone = cloud::undo_cloud_load(steps());
        ASSERT_FALSE(undone);
        auto const item = moved[step - 1]();
        // What failed: a move ("move settings.json in") or the change's own mark, which names nothing
        // the player knows ("change").
        auto const message = [&](std::string const& what) {
            return "Restore stopped: Vask couldn't " + what + " its data folder "
                + data_folder().parent_path().string()
                + ": access to it is denied. Give your user access to it and try again. Nothing "
                  "was changed, and your previous setup is still kept in "
                + kept.string() + ".";
        };
        EXPECT_EQ(undone.error(), message(item == "placing" ? "change" : "move " + item + " in"));
        EXPECT_EQ(test::setup_items(data_folder()), loaded);
        EXPECT_EQ(test::setup_items(kept), before);
        EXPECT_EQ(test::snapshot(data("cloud-backups")), backups);
        EXPECT_EQ(cloud::read_undo_record(), kept);
    }
    failing_rename = 0;
    ASSERT_TRUE(cloud::undo_cloud_load(steps()));
    EXPECT_EQ(test::setup_items(data_folder()), before);
}

// Runs of the undo in processes of their own, failing at each step: a suite of their own, for the
// time they take.
class CloudUndoOnAFailingDisk : public CloudUndo { };

// A disk that refuses any one step of an undo, as a full one does: the message says what failed and
// what to do in the program's words; the loaded setup stays live with its undo (or the previous
// setup is back whole, when only a flush or a clean-up failed); and a failed undo leaves no folder.
TEST_F(CloudUndoOnAFailingDisk, AFullOrReadOnlyDiskIsToldInThePlayersWords)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto const kept = load_good_copy();
    auto const loaded = test::setup_items(data_folder());
    auto const prepare = [&](std::filesystem::path const& home) {
        std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);
    };

    // A data folder on a read-only disk refuses the first step.
    test::TempDir read_only;
    prepare(read_only.path());
    auto const refused = test::run_change({ "cloud-undo", "-" }, 0, read_only.path(), { 1, EROFS });
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_EQ(refused.message,
        "Vask couldn't restore your previous setup in its data folder " + (read_only / "AppData" / "Vask").string()
            + ": the disk is read-only. Make it writable and try again.");

    int failed = 0;
    auto const steps = test::fail_at_every_step(
        { "cloud-undo", "-" }, ENOSPC, prepare, [&](long, std::filesystem::path const& home, test::StepRun const& run) {
            auto const data = home / "AppData" / "Vask";
            core::finish_cut_off_changes();
            auto const items = test::setup_items(data);
            if (run.exit_code == 0) {
                EXPECT_EQ(items, before);
                // The load's backup folder stays, emptied, as after every undo.
                EXPECT_EQ(test::empty_backups(data), std::vector<std::string> { kept.filename().string() });
            } else {
                ++failed;
                EXPECT_EQ(run.exit_code, 1);
                test::expect_full_disk_words(run.message);
                auto const kept_there = data / "cloud-backups" / kept.filename();
                if (run.message.starts_with("Restore stopped: ")) {
                    EXPECT_TRUE(run.message.ends_with(
                        " Nothing was changed, and your previous setup is still kept in " + kept_there.string() + "."))
                        << run.message;
                }
                EXPECT_EQ(items, loaded);
                EXPECT_EQ(cloud::read_undo_record(), kept_there);
                for (auto const& item : std::filesystem::directory_iterator(data / "cloud-backups"))
                    EXPECT_FALSE(item.path().filename().string().starts_with("before-undo-")) << item.path();
                EXPECT_EQ(test::empty_backups(data), std::vector<std::string> {});
            }
        });
    ASSERT_TRUE(steps);
    EXPECT_GT(failed, 5);
}

TEST_F(CloudUndo, PutsTheRestoredOverlayInForceAndWarnsOfARefusedHotkey)
{
    write_local_setup(); // its hotkey is Ctrl+Shift+L, its crosshair off
    load_good_copy();
    overlay::crosshair_enabled = true;
    test::RecordingApp app;
    app.keys.refused.insert(test::canonical_hotkey("Ctrl+Shift+L"));
    auto const reply = cloud::cloud_undo(app, steps());
    ASSERT_TRUE(reply) << reply.error();
    auto const aside = data_folder() / "cloud-backups" / ("before-undo-" + std::to_string(next_nanos.load()));
    EXPECT_EQ(reply->dump(),
        nlohmann::ordered_json({ { "backup", aside.string() },
                                   { "warning", "The desktop refused \"Ctrl+Shift+L\" as a hotkey: another program holds it" } })
            .dump());
    EXPECT_FALSE(overlay::crosshair_enabled);
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].first, "overlay-config");
    EXPECT_EQ(app.events[0].second, core::serialize_overlay_compact(core::load_overlay()));
    EXPECT_EQ(core::load_overlay().hotkey, "Ctrl+Shift+L");
}

} // namespace
