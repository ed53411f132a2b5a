#include "cloud/cloud_load.h"
#include "cloud/cloud_undo.h"
#include "cloud/load_commands.h"
#include "cloud/undo_record.h"
#include "core/file_change.h"
#include "core/state_files.h"
#include "overlay/values.h"

#include "setup_fixture.h"

#include "support/env_guard.h"
#include "support/kill_steps.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <map>
#include <string>
#include <vector>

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

TEST_F(CloudUndo, AnUnreadableLedgerRefusesTheUndoBeforeAnythingChanges)
{
    test::EnvGuard client;
    client.set("LOCALAPPDATA", (folder() / "Local").string()).set("ProgramFiles(x86)", (folder() / "none").string());
    write_file(folder() / "Local" / "Roblox" / "Versions" / "version-1" / "RobloxPlayerBeta.exe", "MZ");
    write_local_setup();
    load_good_copy();
    write_file(data("applied.json"), R"({"version":"version-1","files":)");
    auto const before = test::snapshot(data_folder());

    auto const refused = cloud::undo_cloud_load(steps());
    ASSERT_FALSE(refused);
    EXPECT_TRUE(refused.error().starts_with(
        "Your previous setup wasn't restored. Vask's record of the Roblox files that mods replaced ("
        + data("applied.json").string() + ") can't be read: "))
        << refused.error();
    auto after = test::snapshot(data_folder());
    EXPECT_EQ(after["applied.json.unreadable"], R"({"version":"version-1","files":)");
    after.erase("applied.json.unreadable");
    EXPECT_EQ(after, before);

    write_file(data("applied.json"), R"({"version":"version-1","files":{}})");
    auto const undone = cloud::undo_cloud_load(steps());
    ASSERT_TRUE(undone) << undone.error();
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

// An undo whose moves fail for good from each one on, as on a disk that has failed, or whose failed
// move is followed by a failure of the roll-back's own mark, or of its first move back: the answer
// is true, that nothing was changed (and nothing was), or that the restore is kept and what the next
// start makes of it. An undo or a load asked for while it waits, on the disk that still fails, waits
// for it and says where it is; and on a disk that works again, two starts later, the loaded setup
// with its undo or the previous setup without one is whole.
TEST_F(CloudUndo, MovesThatKeepFailingAreToldTrulyAndTheNextStartMakesEitherSetupWhole)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto const kept = load_good_copy();
    auto const loaded = test::setup_items(data_folder());
    auto const appdata = folder() / "appdata";
    auto const saved = folder() / "saved";
    std::filesystem::copy(appdata, saved, std::filesystem::copy_options::recursive);
    auto const restore = [&] {
        std::filesystem::remove_all(appdata);
        std::filesystem::copy(saved, appdata, std::filesystem::copy_options::recursive);
    };
    auto const copy = test::build_raw_zip(test::good_copy_entries());

    enum class Pattern { ForGood, ThenTheMark, ThenTheFirstMoveBack };
    std::map<std::string, int> told;
    // The nineteen moves of an undo (see the test of single failures above).
    for (int first = 1; first <= 19; ++first) {
        for (auto const pattern : { Pattern::ForGood, Pattern::ThenTheMark, Pattern::ThenTheFirstMoveBack }) {
            SCOPED_TRACE("move " + std::to_string(first) + ", pattern " + std::to_string(static_cast<int>(pattern)));
            restore();
            renames = 0;
            failing_rename = first;
            failing_from = pattern == Pattern::ForGood ? first : 0;
            failing_again = pattern == Pattern::ThenTheMark ? first + 1
                : pattern == Pattern::ThenTheFirstMoveBack  ? first + 2
                                                            : 0;
            auto const undone = cloud::undo_cloud_load(steps());
            ASSERT_FALSE(undone);
            auto const& message = undone.error();
            EXPECT_TRUE(message.starts_with("Restore stopped: Vask couldn't ")) << message;
            EXPECT_EQ(message.find("os error"), std::string::npos) << message;
            auto const changes = test::change_folders(data_folder());
            auto expected = loaded;
            if (message.ends_with(" Nothing was changed, and your previous setup is still kept in " + kept.string() + ".")) {
                ++told["nothing changed"];
                EXPECT_EQ(test::setup_items(data_folder()), loaded);
                EXPECT_EQ(changes, std::vector<std::filesystem::path> {});
            } else {
                ASSERT_EQ(changes.size(), 1u) << message;
                auto const folder = changes.front().string();
                if (message.ends_with(" The restore couldn't be undone either, so it is kept in " + folder
                        + ", and Vask finishes it at its next start: your previous setup is then restored whole.")) {
                    ++told["kept, to be made whole"];
                    expected = before;
                } else {
                    ++told["kept, to be put back"];
                    EXPECT_TRUE(message.ends_with(" Not all of the restore could be undone, so the rest is kept in "
                        + folder + ", and Vask puts it back at its next start: the loaded setup is then whole again."))
                        << message;
                }
                if (pattern == Pattern::ForGood) {
                    for (auto const& [refused, action] :
                        { std::pair { test::failure(cloud::undo_cloud_load(steps())), "restore your previous setup" },
                            std::pair { test::failure(cloud::load_cloud_copy(copy, steps())), "load a cloud setup" } }) {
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
            EXPECT_EQ(test::change_folders(data_folder()), std::vector<std::filesystem::path> {});
            if (expected == before) {
                EXPECT_FALSE(cloud::read_undo_record());
                EXPECT_EQ(test::empty_backups(data_folder()), std::vector<std::string> { kept.filename().string() });
            } else {
                EXPECT_EQ(cloud::read_undo_record(), kept);
                EXPECT_EQ(test::setup_items(kept), before);
                EXPECT_EQ(test::empty_backups(data_folder()), std::vector<std::string> {});
            }
            if (HasFailure())
                return;
        }
    }
    for (auto const& [answer, count] : told)
        RecordProperty(answer, count);
    EXPECT_EQ(told.size(), 3u);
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

// An undo on a disk whose renames fail for good from each step on, then two starts on a disk that
// works again: every answer is true (nothing changed, or the restore kept and what the next start
// makes of it), and after the starts the loaded setup with its undo or the previous setup without
// one is whole, no working folder left.
// A suite of its own, for the time it takes.
class CloudUndoOnADiskThatFailed : public CloudUndo { };

TEST_F(CloudUndoOnADiskThatFailed, RenamesFailingForGoodFromAnyStepAreToldTrulyAndEndWhole)
{
    write_local_setup();
    auto const before = test::setup_items(data_folder());
    auto const kept = load_good_copy();
    auto const loaded = test::setup_items(data_folder());

    std::map<std::string, int> told;
    auto const steps = test::fail_from_every_step({ "cloud-undo", "-" }, { 0, ENOSPC, false, true, "rename" },
        [&](std::filesystem::path const& home) {
            std::filesystem::copy(folder() / "appdata", home / "AppData", std::filesystem::copy_options::recursive);
        },
        [&](long, std::filesystem::path const& home, test::StepRun const& run) {
            auto const data = home / "AppData" / "Vask";
            auto const kept_there = data / "cloud-backups" / kept.filename();
            auto const& message = run.message;
            bool restored = run.exit_code == 0;
            if (restored) {
                ++told["restored"];
            } else {
                EXPECT_EQ(run.exit_code, 1);
                test::expect_full_disk_words(message);
                if (!message.starts_with("Restore stopped: ")
                    || message.ends_with(
                        " Nothing was changed, and your previous setup is still kept in " + kept_there.string() + ".")) {
                    ++told[message.starts_with("Restore stopped: ") ? "nothing changed" : "refused before the swap"];
                    EXPECT_EQ(test::setup_items(data), loaded) << message;
                    EXPECT_EQ(test::change_folders(data), std::vector<std::filesystem::path> {}) << message;
                } else if (message.find(" The restore couldn't be undone either, so it is kept in ") != std::string::npos) {
                    ++told["kept, to be made whole"];
                    EXPECT_TRUE(message.ends_with(", and Vask finishes it at its next start: your previous setup is "
                                                  "then restored whole."))
                        << message;
                    restored = true;
                } else {
                    ++told["kept, to be put back"];
                    EXPECT_TRUE(message.ends_with(", and Vask puts it back at its next start: the loaded setup is then "
                                                  "whole again."))
                        << message;
                }
            }
            for (int start = 1; start <= 2; ++start) {
                SCOPED_TRACE("start " + std::to_string(start));
                EXPECT_EQ(core::finish_cut_off_changes(), std::vector<std::string> {});
                if (restored) {
                    EXPECT_EQ(test::setup_items(data), before);
                    EXPECT_FALSE(cloud::read_undo_record());
                } else {
                    EXPECT_EQ(test::setup_items(data), loaded);
                    EXPECT_EQ(cloud::read_undo_record(), kept_there);
                    EXPECT_EQ(test::setup_items(kept_there), before);
                }
            }
            EXPECT_EQ(test::change_folders(data), std::vector<std::filesystem::path> {});
        });
    ASSERT_TRUE(steps);
    RecordProperty("steps", static_cast<int>(*steps));
    for (auto const& [answer, count] : told)
        RecordProperty(answer, count);
    EXPECT_GT(told["kept, to be made whole"], 0);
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
