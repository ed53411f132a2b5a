#pragma once

#include <filesystem>

namespace app {

// Removes what earlier runs of the program left when they were killed or lost their power: the
// state files' temporary siblings in the data folder and in each mod's folder, and the folders of
// earlier update installs under `temp_root` (but one an installer still runs from). What a copy
// of the program running now is using stays. Any thread; the windowed start runs it beside the
// window, so nothing at start waits for it.
void remove_earlier_leftovers(std::filesystem::path const& temp_root);

} // namespace app
