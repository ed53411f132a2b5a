#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Reading the desktop's key files (desktop entries and "mimeapps.list") the way the desktop itself
// reads them: with GLib's key-file reader and GIO's rules for an application entry, the reader of
// the GLib-based desktops and of `gio open`, which the desktop's own link opener hands links to
// there. Of a key given twice in a group, the last counts; so does a group given twice, merged.
// Files are read without waiting (a FIFO under an entry's name is no entry). Any thread.
namespace platform::detail {

// An application entry the desktop can start.
struct ApplicationEntry {
    // The Exec key's value, unescaped, and its arguments as the desktop splits them (field codes
    // such as "%u" included).
    std::string exec_line;
    std::vector<std::string> exec;
    std::string try_exec;
    std::string window_class;
    // "Hidden": the user deleted it (and with it an entry of the same id further down).
    bool hidden = false;
    // "NoDisplay": in no menu.
    bool no_display = false;
};

// Nothing when the file is no entry the desktop would start: not a key file, no "[Desktop
// Entry]" group of type "Application", or its TryExec or Exec program is not installed.
[[nodiscard]] std::optional<ApplicationEntry> read_application_entry(std::filesystem::path const&);

// Whether the file is an application entry that the user has not deleted ("Hidden"), whether or
// not the program it starts is installed right now.
[[nodiscard]] bool application_entry_present(std::filesystem::path const&);

// What a "mimeapps.list" gives a type under "[Default Applications]": the value as written (after
// the "=", blanks before it dropped) and the entry ids it names, in order.
struct ListDefault {
    std::string value;
    std::vector<std::string> ids;
};

// Nothing when the desktop's reader refuses the list as a whole or it gives the type no default.
[[nodiscard]] std::optional<ListDefault> read_list_default(std::string_view list, std::string_view type);

// The folders of the user's and the system's application entries, the user's first:
// "applications" in XDG_DATA_HOME (else ~/.local/share), then in each of XDG_DATA_DIRS (else
// /usr/local/share and /usr/share).
[[nodiscard]] std::vector<std::filesystem::path> applications_folders(Environment const&);

// The file of a desktop entry id in these "applications" folders, the first that has one
// winning: an entry in a subfolder takes the folder's path with "-" for "/" before its name
// ("wine/Programs/x.desktop" is "wine-Programs-x.desktop"). Nothing for a name that is no id.
[[nodiscard]] std::optional<std::filesystem::path> find_desktop_id(
    std::string_view id, std::vector<std::filesystem::path> const& applications_folders);

// Every "*.desktop" file below these folders with its id, each id once (from the first folder
// that has it), subfolders at most eight deep.
void for_each_desktop_entry(std::vector<std::filesystem::path> const& applications_folders,
    std::function<void(std::string const& id, std::filesystem::path const& file)> const& visit);

} // namespace platform::detail
