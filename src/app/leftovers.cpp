/*
 * Sweeps the data folder, the mods' folders and the old update folders in turn, reporting nothing
 * to the caller.
 */
#include "app/leftovers.h"

#include "core/data_folder.h"
#include "core/leftovers.h"
#include "mods/mod_store.h"
#include "platform/folder_tree.h"
#include "platform/update_installer.h"

namespace app {

void remove_earlier_leftovers(std::filesystem::path const& temp_root)
{
    auto const data = core::data_file("");
    core::remove_left_temporaries(data);
    auto const mods = core::data_tree_path(mods::mods_dir());
    // When the mods folder can't be listed, only this step is skipped; the update folders below
    // are still handled.
    if (auto folders = platform::list_tree_folder(mods)) {
        for (auto const& folder : *folders) {
            if (folder.kind == platform::EntryKind::Folder)
                core::remove_left_temporaries(mods.child(folder.name));
        }
    }
    platform::remove_earlier_update_folders(temp_root);
}

} // namespace app
