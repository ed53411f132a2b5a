#pragma once

#include "platform/folder_tree.h"

#include <string>
#include <string_view>

// What an earlier run of ours left behind when it was killed or lost its power half-way: the
// temporary siblings of files it was replacing, and folders it was filling. A live process holds
// each of them for as long as it works on it (platform::HeldFile, platform::HeldFolder), so what no
// process holds is a leftover, whatever process id its name carries: processes in their own pid
// namespaces all carry the same few. Only our own name patterns are ever touched, only regular
// files (or our own folders, walked without following links), and never through a link. Any
// thread.
namespace core {

// Whether the name is one of our temporaries: "<stem>.<pid>-<n>.tmp" beside a state file,
// "<name>.<pid>-<n>.tmp." beside a client file or a backup.
[[nodiscard]] bool is_temporary_name(std::string_view name);

// Removes the temporaries directly in `folder` that no process holds.
void remove_left_temporaries(platform::TreePath const& folder);

// Removes the unheld temporaries of one file, "<stem>.<pid>-<n>.tmp" beside it, and no others: for
// folders that are not the program's own.
void remove_left_temporaries_of(platform::TreePath const& target);

// Removes the unheld temporaries in `folder` and every folder below it.
void remove_left_temporaries_below(platform::TreePath const& folder);

// The names of a working folder of this process, "<prefix><stamp>-<pid>", then the same with "-<n>"
// added should that be taken: the next run of the same work knows them for its own.
[[nodiscard]] platform::NameSource own_folder_names(std::string_view prefix, std::string_view stamp);

// Whether `name` is one that `own_folder_names` gives with this prefix.
[[nodiscard]] bool is_own_folder_name(std::string_view name, std::string_view prefix);

// Removes the folders named by `own_folder_names` with this prefix, directly in `folder`, that no
// process holds, with everything in them.
void remove_left_folders(platform::TreePath const& folder, std::string_view prefix);

} // namespace core
