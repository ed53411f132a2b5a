#pragma once

#include <filesystem>

namespace platform::detail {

// Brings the desktop's cache of which entries open which kinds of file and link
// ("mimeinfo.cache") up to date for one folder of desktop entries, where the system has the tool
// for it; desktops without that tool read the entries themselves. Waits until it is done; a tool
// that fails changes nothing the program relies on. Any thread.
void refresh_desktop_database(std::filesystem::path const& applications_folder);

} // namespace platform::detail
