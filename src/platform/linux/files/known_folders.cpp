/*
 * Finds per-user and system folders by asking the Environment first and deriving a path when a
 * variable gives nothing. known_folder tries the Windows-named variable, then falls back to a path
 * inside the Wine prefix, or to user_data_folder for AppData. Lookups that end at the home folder
 * return nullopt when no home can be found, while the two system lists fall back to fixed defaults
 * instead. The paths are only built here: nothing checks that a folder exists or creates it. The
 * last two functions turn a Windows-style relative path into a native one.
 */
#include "platform/known_folders.h"

#include <initializer_list>
#include <pwd.h>
#include <unistd.h>

namespace platform {

namespace {

std::string_view variable_name(KnownFolder folder)
{
    switch (folder) {
    case KnownFolder::AppData:
        return "APPDATA";
    case KnownFolder::LocalAppData:
        return "LOCALAPPDATA";
    case KnownFolder::ProgramFilesX86:
        return "ProgramFiles(x86)";
    }
    return "";
}

// An empty HOME counts as unset, and the user database is asked next. getpwuid returns storage
// that a later call may overwrite, so the folder is copied into a path at once.
std::optional<std::filesystem::path> home_folder(Environment const& environment)
{
    if (auto home = environment.get("HOME"); home && !home->empty())
        return std::filesystem::path(*home);
    if (passwd const* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

// Unlike home_folder this cannot come back empty-handed: a fixed name closes the chain, so the
// path built in known_folder always has a user part.
std::string user_name(Environment const& environment)
{
    if (auto user = environment.get("USER"); user && !user->empty())
        return *user;
    if (passwd const* entry = getpwuid(getuid()); entry && entry->pw_name)
        return entry->pw_name;
    return "user";
}

// The game client runs under Wine on this platform, so its Windows folders live in the prefix.
std::optional<std::filesystem::path> wine_prefix(Environment const& environment)
{
    if (auto prefix = environment.get("WINEPREFIX"); prefix && !prefix->empty())
        return std::filesystem::path(*prefix);
    if (auto home = home_folder(environment))
        return *home / ".wine";
    return std::nullopt;
}

// A colon-separated list of folders. Relative entries mean nothing to the desktop and are left
// out; a list with no absolute folder counts as unset.
std::vector<std::filesystem::path> folder_list(
    Environment const& environment, std::string_view name, std::initializer_list<char const*> defaults)
{
    std::vector<std::filesystem::path> folders;
    if (auto const value = environment.get(name)) {
        std::size_t start = 0;
        // Using <= lets an empty last item have its turn, and start = end + 1 then passes the size
        // and ends the loop. For "/a:b:/c", items start at 0, 3 and 5: "/a" and "/c" are kept, "b"
        // is dropped, and start becomes 8, past the size of 7.
        while (start <= value->size()) {
            auto end = value->find(':', start);
            if (end == std::string::npos)
                end = value->size();
            if (auto const item = std::string_view(*value).substr(start, end - start); item.starts_with('/'))
                folders.emplace_back(item);
            start = end + 1;
        }
    }
    if (folders.empty())
        folders.assign(defaults.begin(), defaults.end());
    return folders;
}

} // namespace

std::optional<std::filesystem::path> known_folder_variable(KnownFolder folder, Environment const& environment)
{
    if (auto value = environment.get(variable_name(folder)))
        return std::filesystem::path(*value);
    return std::nullopt;
}

std::optional<std::filesystem::path> client_prefix(Environment const& environment)
{
    // Both variables must be set before the prefix stops mattering. With just one of them,
    // known_folder would still take the other folder from the prefix.
    if (known_folder_variable(KnownFolder::LocalAppData, environment)
        && known_folder_variable(KnownFolder::ProgramFilesX86, environment))
        return std::nullopt;
    return wine_prefix(environment);
}

std::optional<std::filesystem::path> known_folder(KnownFolder folder, Environment const& environment)
{
    if (auto value = known_folder_variable(folder, environment))
        return value;
    switch (folder) {
    case KnownFolder::AppData:
        // AppData falls back to the native data folder, not to the Wine prefix as the other two
        // do.
        return user_data_folder(environment);
    case KnownFolder::LocalAppData:
        // With the prefix /home/u/.wine and the user name u this gives
        // /home/u/.wine/drive_c/users/u/AppData/Local.
        if (auto prefix = wine_prefix(environment))
            return *prefix / "drive_c" / "users" / user_name(environment) / "AppData" / "Local";
        return std::nullopt;
    case KnownFolder::ProgramFilesX86:
        if (auto prefix = wine_prefix(environment))
            return *prefix / "drive_c" / "Program Files (x86)";
        return std::nullopt;
    }
    // Reached just when folder holds a value outside the named enumerators, since each case above
    // returns.
    return std::nullopt;
}

std::optional<std::filesystem::path> user_config_folder(Environment const& environment)
{
    if (auto config = environment.get("XDG_CONFIG_HOME"); config && !config->empty())
        return std::filesystem::path(*config);
    if (auto home = home_folder(environment))
        return *home / ".config";
    return std::nullopt;
}

std::optional<std::filesystem::path> user_data_folder(Environment const& environment)
{
    if (auto data_home = environment.get("XDG_DATA_HOME"); data_home && !data_home->empty())
        return std::filesystem::path(*data_home);
    if (auto home = home_folder(environment))
        return *home / ".local" / "share";
    return std::nullopt;
}

std::vector<std::filesystem::path> system_data_folders(Environment const& environment)
{
    return folder_list(environment, "XDG_DATA_DIRS", { "/usr/local/share", "/usr/share" });
}

std::vector<std::filesystem::path> system_config_folders(Environment const& environment)
{
    return folder_list(environment, "XDG_CONFIG_DIRS", { "/etc/xdg" });
}

std::vector<std::string> windows_path_components(std::string_view relative)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = relative.size();
        // Leading, trailing and doubled separators leave empty pieces, which are dropped: "\a\\b/"
        // gives "a" and "b".
        if (end > start)
            names.emplace_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

std::filesystem::path join_windows_path(std::filesystem::path base, std::string_view relative)
{
    // No name can contain a slash, so /= appends each one. An absolute operand would replace base
    // instead. "\data\x" under /g becomes /g/data/x.
    for (auto const& name : windows_path_components(relative))
        base /= name;
    return base;
}

} // namespace platform
