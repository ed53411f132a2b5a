#pragma once

#include "platform/folder_tree.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// What an earlier run of ours left behind when it was killed or lost its power half-way: the
// temporary siblings of files it was replacing, and folders it was filling. Each name holds the
// id of the process that made it, so while that process runs its files are left alone; once it
// has gone they are removed the next time the same work runs. Only our own name patterns are ever
// touched, only regular files (or our own folders, walked without following links), and never
// through a link. Any thread.
namespace core {

// The process that made a temporary of ours, read from its name: "<stem>.<pid>-<n>.tmp" beside a
// state file, "<name>.<pid>-<n>.tmp." beside a client file or a backup. Nothing for any other name.
[[nodiscard]] std::optional<std::uint32_t> temporary_owner(std::string_view name);

// Whether the name is one of our temporaries whose maker no longer runs.
[[nodiscard]] bool is_left_temporary(std::string_view name);

// Removes the left temporaries directly in `folder`.
void remove_left_temporaries(platform::TreePath const& folder);

// Removes the left temporaries of one file, "<stem>.<pid>-<n>.tmp" beside it, and no others: for
// folders that are not the program's own.
void remove_left_temporaries_of(platform::TreePath const& target);

// Removes the left temporaries in `folder` and every folder below it.
void remove_left_temporaries_below(platform::TreePath const& folder);

// "<prefix><stamp>-<pid>": a working folder of this process, which the next run of the same work
// knows for its own.
[[nodiscard]] std::string own_folder_name(std::string_view prefix, std::string_view stamp);

// Removes the folders named by `own_folder_name` with this prefix, directly in `folder`, whose
// maker no longer runs, with everything in them.
void remove_left_folders(platform::TreePath const& folder, std::string_view prefix);

} // namespace core
