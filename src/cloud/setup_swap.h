#pragma once

#include "core/file_change.h"
#include "platform/folder_tree.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

namespace cloud {

// The first move of a change that failed: from where to where (below the data folder), and why.
struct FailedMove {
    std::filesystem::path from;
    std::filesystem::path to;
    std::error_code error;
};

// Moves as `mover` does (when it is empty, as a change's own moves do: never over anything, so that
// what another copy put in a place meanwhile is never replaced), and notes the first move that
// fails in `failed`, which must outlive the change the mover is given to.
[[nodiscard]] core::Mover watched_mover(core::Mover mover, std::optional<FailedMove>& failed);

// Adds to `change` the moves that put the setup items of `incoming` in place of those of `live`.
// First a new, empty folder, made now in the change's working folder, goes to `aside` (whose
// folder must exist and where nothing may stand); then, item by item in SETUP_ITEMS order, each
// live item goes into it under its own name and the incoming one (when there is one) takes its
// place. Items that are not there are passed over; a dangling link counts as there, and is moved,
// never followed. A change cut off before its moves, or undone, leaves no `aside` behind. Fails
// with the system's error when the folder cannot be made.
[[nodiscard]] std::expected<void, std::error_code> swap_setup_items(core::FileChange& change,
    platform::TreePath const& live, platform::TreePath const& incoming, platform::TreePath const& aside);

// After the change of a swap failed to commit: what of the setup it could not move back is kept in
// `aside` (moved there from the change's working folder, which goes with the change), and `aside`
// is given; an `aside` that is left empty is removed, and nothing is given. A change that is kept
// (core::FileChange::kept) still names `aside` in its journal: nothing is moved or removed then,
// and nothing is given.
[[nodiscard]] std::optional<platform::TreePath> kept_after_failed_swap(
    core::FileChange const& change, platform::TreePath const& aside);

// What a swap whose change is kept says after its failure (a sentence with a space before it): that
// `what` ("load") could not be undone, where the change is kept, and what the next start makes of
// it: `made` when it makes the change whole, `put_back` when it puts it back. Empty for a change
// that is not kept.
[[nodiscard]] std::string kept_swap_words(
    core::FileChange const& change, std::string_view what, std::string_view made, std::string_view put_back);

// Why the change of a swap failed, in the player's words: the move that failed, named by its place
// in the data folder, or else the change's own message (`committed`).
[[nodiscard]] std::string swap_failure(
    core::FileChange const& change, std::string const& committed, std::optional<FailedMove> const& failed);

} // namespace cloud
