#include "cloud/cloud_undo.h"

#include "cloud/setup_swap.h"
#include "cloud/sync_lock.h"
#include "cloud/undo_record.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/file_change.h"
#include "core/unfinished_changes.h"
#include "mods/mod_operations.h"
#include "mods/records_lock.h"

namespace cloud {

std::expected<std::string, std::string> undo_cloud_load(SyncSteps const& steps)
{
    auto lock = lock_sync();
    if (!lock)
        return std::unexpected(lock.error());
    // As a load does: the mods are replaced whole.
    auto held = mods::hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    if (steps.client_running())
        return std::unexpected(CLOSE_CLIENT_TO_UNDO_MESSAGE);
    // A change kept unfinished may hold the setup, and the record, that this would bring back.
    if (auto waits = core::check_no_change_waits("restore your previous setup", SETUP_ITEMS, steps.move); !waits)
        return std::unexpected(waits.error());
    // As for a load: brought back over a ledger that cannot be read, the mods the Mods page then
    // shows would never reach Roblox's files, nor the ones they replace leave them.
    if (auto possible = mods::check_change(); !possible)
        return std::unexpected("Your previous setup wasn't restored. " + possible.error());
    auto const kept = read_undo_record();
    if (!kept)
        return std::unexpected(NOTHING_TO_UNDO_MESSAGE);
    auto const stamp = folder_stamp(steps);
    if (!stamp)
        return std::unexpected(stamp.error());

    auto const data = core::data_file("");
    auto const in_data_folder = [&](std::string const& words) {
        return "Vask couldn't restore your previous setup in its data folder " + data.root.string() + ": " + words;
    };
    auto const backups = data.child(BACKUPS_FOLDER);
    auto const aside = free_stamped_place(backups, "before-undo-", *stamp);
    std::optional<FailedMove> failed;
    auto change = core::FileChange::begin(watched_mover(steps.move, failed));
    if (!change)
        return std::unexpected(in_data_folder(core::failure_words(change.error())));
    // The setup comes back and the record that named it goes as one change: an undo cut off half-way
    // is finished at the next start, never left with the record pointing at a half-emptied folder.
    // The "before-undo" folder comes with the change, so an undo that fails or is cut off before it
    // leaves none.
    if (auto swapped = swap_setup_items(*change, data, core::data_tree_path(*kept), aside); !swapped)
        return std::unexpected(in_data_folder(core::failure_words(swapped.error())));
    change->remove(core::data_file(UNDO_RECORD_FILE));
    if (auto committed = change->commit(); !committed) {
        auto const message = "Restore stopped: " + swap_failure(*change, committed.error(), failed);
        if (change->kept() != core::FileChange::Kept::No)
            return std::unexpected(message
                + kept_swap_words(*change, "restore", "your previous setup is then restored whole",
                    "the loaded setup is then whole again"));
        if (auto left = kept_after_failed_swap(*change, aside))
            return std::unexpected(message + " Backups are kept at " + left->full().string() + ".");
        return std::unexpected(
            message + " Nothing was changed, and your previous setup is still kept in " + kept->string() + ".");
    }
    return aside.full().string();
}

} // namespace cloud
