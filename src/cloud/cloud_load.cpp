#include "cloud/cloud_load.h"

#include "cloud/copy_unpack.h"
#include "cloud/setup_swap.h"
#include "cloud/sync_lock.h"
#include "cloud/undo_record.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/file_change.h"
#include "core/leftovers.h"
#include "core/records.h"
#include "core/state_files.h"
#include "core/unfinished_changes.h"
#include "mods/mod_operations.h"
#include "mods/records_lock.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <utility>

namespace cloud {

namespace {

constexpr char const* STAGING_PREFIX = "cloud-stage-";
constexpr std::uint64_t NANOS_PER_HOUR = 3'600'000'000'000;
constexpr char const* LEDGER_REFUSAL = "Your cloud setup wasn't loaded. ";

std::optional<std::uint64_t> stamp_value(std::string_view digits)
{
    std::uint64_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

// Staging folders that loads of earlier versions of the program left when they were killed: those
// named after a process, which no process holds any more, and those named by their time alone from
// more than an hour ago, since a load takes seconds. A load now stages inside its change's own
// folder (core::FileChange), which the start of the program finishes or removes.
void remove_earlier_staging(platform::TreePath const& data, std::string_view now_stamp)
{
    core::remove_left_folders(data, STAGING_PREFIX);
    auto const now = stamp_value(now_stamp).value_or(0);
    if (now <= NANOS_PER_HOUR)
        return;
    platform::remove_unheld_entries(data, platform::EntryKind::Folder, [now](std::string_view name) {
        if (!name.starts_with(STAGING_PREFIX))
            return false;
        auto const stamp = stamp_value(name.substr(std::string_view(STAGING_PREFIX).size()));
        return stamp && *stamp < now - NANOS_PER_HOUR;
    });
}

struct MergedRecord {
    char const* name;
    std::string text;
    core::RecordRule const& rule;
};

// What travels replaces its fields; the rest stays this machine's. Potato mode is switched off
// because what it had replaced belongs to the flags that were just replaced.
std::array<MergedRecord, 3> merged_records(Manifest const& manifest)
{
    auto settings = core::load_settings();
    settings.accent = manifest.accent;
    settings.favourites = manifest.favourites;
    auto perf = core::load_perf();
    perf.flags = manifest.flags;
    perf.preset = manifest.preset;
    perf.potato = false;
    perf.potatoPrev.reset();
    return { {
        { core::SETTINGS_FILE, core::serialize_settings(settings), core::settings_record() },
        { core::PERF_FILE, core::serialize_perf(perf), core::perf_record() },
        { core::OVERLAY_FILE, core::serialize_overlay(manifest.overlay), core::overlay_record() },
    } };
}

// Whether the data folder holds none of the setup items: a first load, onto a fresh home.
bool holds_no_setup(platform::TreePath const& data)
{
    return std::ranges::none_of(
        SETUP_ITEMS, [&](char const* name) { return platform::entry_kind(data.child(name)).has_value(); });
}

// Onto a fresh home there is nothing to keep: the staged items only move in. No backup folder is
// made, and an undo record of an earlier load goes, since an undo would now bring back the setup
// from before that load in place of this one. The reply's backup folder is then empty.
std::expected<std::string, std::string> load_onto_fresh_home(core::FileChange& change, platform::TreePath const& data,
    platform::TreePath const& staging, std::optional<FailedMove> const& failed)
{
    for (char const* name : SETUP_ITEMS) {
        if (platform::entry_kind(staging.child(name)))
            change.move(staging.child(name), data.child(name));
    }
    if (platform::entry_kind(core::data_file(UNDO_RECORD_FILE)))
        change.remove(core::data_file(UNDO_RECORD_FILE));
    if (auto committed = change.commit(); !committed)
        return std::unexpected("Setup could not be loaded: " + swap_failure(change, committed.error(), failed));
    return std::string();
}

} // namespace

std::expected<std::string, std::string> load_cloud_copy(std::string_view bytes, SyncSteps const& steps)
{
    auto lock = lock_sync();
    if (!lock)
        return std::unexpected(lock.error());
    // The mods are replaced whole: no copy of the program may change a record meanwhile, nor have a
    // change of one under way that names places in the "mods" folder moved away.
    auto held = mods::hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    return apply_cloud_copy(bytes, steps);
}

std::expected<std::string, std::string> apply_cloud_copy(std::string_view bytes, SyncSteps const& steps)
{
    if (steps.client_running())
        return std::unexpected(CLOSE_CLIENT_TO_LOAD_MESSAGE);
    if (auto waits = core::check_no_change_waits("load a cloud setup", SETUP_ITEMS, steps.move); !waits)
        return std::unexpected(waits.error());
    // Loaded over a ledger that cannot be read, the mods the Mods page then shows would never reach
    // Roblox's files, nor the ones they replace leave them.
    if (auto possible = mods::check_change(); !possible)
        return std::unexpected(std::string(LEDGER_REFUSAL) + possible.error());
    auto const stamp = folder_stamp(steps);
    if (!stamp)
        return std::unexpected(stamp.error());
    auto const data = core::data_file("");
    remove_earlier_staging(data, *stamp);
    auto const in_data_folder = [&](std::string const& what, std::string const& words) {
        return "Vask couldn't " + what + " in its data folder " + data.root.string() + ": " + words;
    };

    // The copy is unpacked into the change's own folder: one left by another run is never written
    // into, and whatever this load leaves there goes with the change.
    std::optional<FailedMove> failed;
    auto change = core::FileChange::begin(watched_mover(steps.move, failed));
    if (!change)
        return std::unexpected(in_data_folder("unpack the cloud copy", core::failure_words(change.error())));
    auto const staging = change->folder().child("copy");
    if (auto made = platform::create_folder(staging); !made)
        return std::unexpected(in_data_folder("unpack the cloud copy", core::failure_words(made.error())));

    auto manifest = unpack_cloud_copy(bytes, staging.full());
    if (!manifest)
        return std::unexpected(manifest.error());
    if (auto checked = check_manifest_values(*manifest); !checked)
        return std::unexpected(checked.error());
    if (auto checked = check_staged_mods(staging.full()); !checked)
        return std::unexpected(checked.error());
    for (auto const& record : merged_records(*manifest)) {
        // A setup whose records could not be read back would load as the defaults.
        if (auto fits = core::record_fits(record.rule, record.text); !fits)
            return std::unexpected("This setup can't be loaded. " + fits.error());
        if (auto written = platform::write_new_file(staging.child(record.name), record.text); !written)
            return std::unexpected(
                in_data_folder("write the loaded " + std::string(record.name), core::failure_words(written.error())));
    }

    if (steps.client_running())
        return std::unexpected(CLIENT_STARTED_MESSAGE);
    if (holds_no_setup(data))
        return load_onto_fresh_home(*change, data, staging, failed);
    auto const backups = data.child(BACKUPS_FOLDER);
    if (auto made = platform::create_folders(backups); !made)
        return std::unexpected(
            in_data_folder("make the folder " + std::string(BACKUPS_FOLDER), core::failure_words(made.error())));
    auto const backup = free_stamped_place(backups, "", *stamp);
    // The swap and the record that lets an undo bring the old setup back are one change: the next
    // start finds the old setup in place, or the new one with its undo, never a mix of the two. The
    // backup folder itself comes with the change, so a load cut off before it leaves none.
    if (auto swapped = swap_setup_items(*change, data, staging, backup); !swapped)
        return std::unexpected(in_data_folder("unpack the cloud copy", core::failure_words(swapped.error())));
    if (auto staged = change->replace(core::data_file(UNDO_RECORD_FILE),
            undo_record_text(backup.relative.filename().string()), undo_record_rule());
        !staged)
        return std::unexpected(
            in_data_folder("write " + std::string(UNDO_RECORD_FILE), core::failure_words(staged.error())));
    if (auto committed = change->commit(); !committed) {
        auto message = "Setup could not be loaded: " + swap_failure(*change, committed.error(), failed);
        if (change->kept() != core::FileChange::Kept::No)
            return std::unexpected(message
                + kept_swap_words(*change, "load", "your cloud setup is then loaded whole",
                    "your previous setup is then whole again"));
        // Put back whole, the setup is as it was and the backup folder is gone; only what could not
        // be put back is named.
        if (auto kept = kept_after_failed_swap(*change, backup))
            return std::unexpected(message + " Part of your previous setup couldn't be put back; it is kept in "
                + kept->full().string() + ".");
        return std::unexpected(message + " Your setup is as it was.");
    }
    return backup.full().string();
}

} // namespace cloud
