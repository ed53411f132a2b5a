#include "cloud/setup_swap.h"

#include "cloud/sync_steps.h"

namespace cloud {

void swap_setup_items(core::FileChange& change, platform::TreePath const& live, platform::TreePath const& incoming,
    platform::TreePath const& aside)
{
    for (char const* name : SETUP_ITEMS) {
        if (platform::entry_kind(live.child(name)))
            change.move(live.child(name), aside.child(name));
        if (platform::entry_kind(incoming.child(name)))
            change.move(incoming.child(name), live.child(name));
    }
}

} // namespace cloud
