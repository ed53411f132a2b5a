#include "cloud/cloud_undo.h"

#include "cloud/setup_swap.h"
#include "cloud/sync_lock.h"
#include "cloud/undo_record.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/file_change.h"

namespace cloud {

std::expected<std::string, std::string> undo_cloud_load(SyncSteps const& steps)
{
    auto lock = lock_sync();
    if (!lock)
        return std::unexpected(lock.error());
    if (steps.client_running())
        return std::unexpected(CLOSE_CLIENT_TO_UNDO_MESSAGE);
    auto const kept = read_undo_record();
    if (!kept)
        return std::unexpected(NOTHING_TO_UNDO_MESSAGE);
    auto const stamp = folder_stamp(steps);
    if (!stamp)
        return std::unexpected(stamp.error());

    auto const data = core::data_file("");
    auto const aside = data.child(BACKUPS_FOLDER).child("before-undo-" + *stamp);
    if (auto made = platform::create_folders(aside); !made)
        return std::unexpected(core::io_error_text(made.error()));
    auto change = core::FileChange::begin(steps.move);
    if (!change)
        return std::unexpected(change.error());
    // The setup comes back and the record that named it goes as one change: an undo cut off half-way
    // is finished at the next start, never left with the record pointing at a half-emptied folder.
    swap_setup_items(*change, data, core::data_tree_path(*kept), aside);
    change->remove(core::data_file(UNDO_RECORD_FILE));
    if (auto committed = change->commit(); !committed)
        return std::unexpected("Restore stopped: " + committed.error() + ". Backups are kept at " + aside.full().string() + ".");
    return aside.full().string();
}

} // namespace cloud
