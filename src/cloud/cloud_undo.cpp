#include "cloud/cloud_undo.h"

#include "cloud/setup_swap.h"
#include "cloud/sync_lock.h"
#include "cloud/undo_record.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/file_change.h"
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
        if (auto left = kept_after_failed_swap(*change, aside))
            return std::unexpected(message + " Backups are kept at " + left->full().string() + ".");
        return std::unexpected(
            message + " Nothing was changed, and your previous setup is still kept in " + kept->string() + ".");
    }
    return aside.full().string();
}

} // namespace cloud
