#pragma once

#include <filesystem>

namespace app {

// Removes what earlier runs of the program left when they were killed or lost their power: the
// state files' temporary siblings in the data folder and in each mod's folder, and the folders of
// earlier update installs under `temp_root` (but one an installer still runs from). What a copy
// of the program running now holds stays. Any thread; the copy of the program that holds the
// single-instance guard runs it beside its window, so nothing at start waits for it, and a copy
// that only hands its arguments over touches nothing.
void remove_earlier_leftovers(std::filesystem::path const& temp_root);

} // namespace app
