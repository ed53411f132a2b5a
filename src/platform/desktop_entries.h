#pragma once

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace platform {

// The programs that the user's application menu starts. Any thread; every call reads the
// entries anew.
class DesktopEntries {
public:
    virtual ~DesktopEntries() = default;
    // For every application entry the menu shows: the file name of the program it starts, of
    // the program it tries first, and the window class its windows take (which is how a program
    // started through a wrapper such as Wine or a sandbox knows itself), ASCII lower-cased.
    // Entries the menu hides, and those whose program is not installed, give nothing; an entry of
    // the user's own hides the system's entry of the same name.
    [[nodiscard]] virtual std::set<std::string> program_names() const = 0;
};

// The entries of the user's and the system's "applications" folders (XDG_DATA_HOME, then
// XDG_DATA_DIRS, with their usual defaults).
DesktopEntries const& system_desktop_entries();

// The entries of these "applications" folders, the first taking precedence: for tests.
[[nodiscard]] std::unique_ptr<DesktopEntries> desktop_entries_in(std::vector<std::filesystem::path> folders);

} // namespace platform
