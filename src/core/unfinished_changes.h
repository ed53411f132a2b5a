#pragma once

#include "core/file_change.h"
#include "platform/folder_tree.h"

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The changes of the data folder (core::FileChange) that could not be finished, waiting in their
// working folders: what the last look at each found, for the window to show for as long as it
// waits, and the check that keeps an action off what such a change holds. Any thread.
namespace core {

// Notes what a look at the change in `folder` found: what is said of it, or nothing once it is
// finished.
void note_unfinished_change(platform::TreePath const& folder, std::optional<std::string> const& problem);

// What is said of each change of the current data folder that could not be finished when it was
// last looked at and whose folder is still there, by the folders' names.
[[nodiscard]] std::vector<std::string> unfinished_change_problems();

// Before an action that reads or replaces `entries` of the data folder (names directly in it,
// "settings.json", "mods"): finishes what changes no process is making hold, through `mover`, as a
// start does, and refuses the action while one that could not be finished reaches any of those
// entries (one whose list of moves can't be read may reach any). The refusal is what is said of
// that change (where it is kept, and what to do), then that `action` ("load a cloud setup") waits
// for it.
[[nodiscard]] std::expected<void, std::string> check_no_change_waits(
    std::string_view action, std::span<char const* const> entries, Mover mover = {});

} // namespace core
