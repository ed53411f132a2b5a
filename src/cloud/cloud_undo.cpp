#include "cloud/cloud_undo.h"

#include "cloud/setup_swap.h"
#include "cloud/sync_lock.h"
#include "cloud/undo_record.h"
#include "core/data_folder.h"
#include "core/state_files.h"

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

    auto const data = core::data_dir();
    auto const aside = data / BACKUPS_FOLDER / ("before-undo-" + *stamp);
    if (auto made = platform::create_folders(core::data_tree_path(aside)); !made)
        return std::unexpected(core::io_error_text(made.error()));
    if (auto swapped = swap_setup(data, *kept, aside, OnRollback::ReturnIncoming, steps); !swapped)
        return std::unexpected("Restore stopped: " + swapped.error() + ". Backups are kept at " + aside.string() + ".");
    // Already gone is as good: the undo is done either way.
    std::error_code ignored;
    std::filesystem::remove(data / UNDO_RECORD_FILE, ignored);
    return aside.string();
}

} // namespace cloud
