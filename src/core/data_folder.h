#pragma once

#include "platform/folder_tree.h"

#include <expected>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace core {

// The folder that holds every state file: the APPDATA folder joined with "Vask". Worked out
// anew and created with its parents on every call, so a folder removed while the program runs
// comes back on the next use. A failure to create it is not reported here: the reads that follow
// answer defaults and the writes fail with their own message.
[[nodiscard]] std::filesystem::path data_dir();

// A file directly in the data folder, as a place reached without following a link inside it.
[[nodiscard]] platform::TreePath data_file(std::string_view name);

// A place in the data folder as a root and a path below it, so that it is reached without following
// a link inside the data folder (the folder itself may be a link). A path elsewhere is taken as
// its folder and its name.
[[nodiscard]] platform::TreePath data_tree_path(std::filesystem::path const& path);

// Moves a file or folder within the data folder, replacing a file at the destination, without
// following a link inside it on either side. Fails with EXDEV when either is not in the data folder.
[[nodiscard]] std::expected<void, std::error_code> move_in_data_folder(
    std::filesystem::path const& from, std::filesystem::path const& to);

// Removes a file or a folder with everything in it, without following a link inside the data
// folder or inside the folder removed. Failures are passed over: what cannot be removed stays.
void remove_from_data_folder(std::filesystem::path const& path);

} // namespace core
