#pragma once

#include "core/file_change.h"
#include "platform/folder_tree.h"

namespace cloud {

// Adds to `change` the moves that put the setup items of `incoming` in place of those of `live`,
// item by item in SETUP_ITEMS order: each live item first goes into `aside` under its own name,
// then the incoming one (when there is one) takes its place. Items that are not there are passed
// over; a dangling link counts as there, and is moved, never followed.
void swap_setup_items(core::FileChange& change, platform::TreePath const& live, platform::TreePath const& incoming,
    platform::TreePath const& aside);

} // namespace cloud
