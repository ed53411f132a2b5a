/*
 * Finds the user's standard folders from environment variables, falling back to the password
 * database and to fixed places under the home folder. known_folder asks for the Windows variable
 * first, through known_folder_variable, and only then builds a Linux or Wine path. The results are
 * only composed here; nothing checks that a folder exists. The last two functions split
 * Windows-style relative paths and append them to a native one.
 */
#include "platform/known_folders.h"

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

// HOME wins over the password entry when set and not empty. getpwuid returns storage that a later
// call may overwrite, so the text is copied into a path at once.
std::optional<std::filesystem::path> home_folder(Environment const& environment)
{
    if (auto home = environment.get("HOME"); home && !home->empty())
        return std::filesystem::path(*home);
    if (passwd const* entry = getpwuid(getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return std::filesystem::path(entry->pw_dir);
    return std::nullopt;
}

// Used as the folder name under the prefix's "users", so it has to yield something: USER, then the
// password entry, then a fixed word.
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

} // namespace

std::optional<std::filesystem::path> known_folder_variable(KnownFolder folder, Environment const& environment)
{
    if (auto value = environment.get(variable_name(folder)))
        return std::filesystem::path(*value);
    return std::nullopt;
}

// With only HOME=/home/u and USER=u set, AppData gives /home/u/.local/share, and LocalAppData
// gives /home/u/.wine/drive_c/users/u/AppData/Local. AppData uses the Linux data folder, while the
// other two lie in the Wine prefix.
std::optional<std::filesystem::path> known_folder(KnownFolder folder, Environment const& environment)
{
    if (auto value = known_folder_variable(folder, environment))
        return value;
    switch (folder) {
    case KnownFolder::AppData: {
        if (auto data_home = environment.get("XDG_DATA_HOME"); data_home && !data_home->empty())
            return std::filesystem::path(*data_home);
        if (auto home = home_folder(environment))
            return *home / ".local" / "share";
        return std::nullopt;
    }
    case KnownFolder::LocalAppData:
        if (auto prefix = wine_prefix(environment))
            return *prefix / "drive_c" / "users" / user_name(environment) / "AppData" / "Local";
        return std::nullopt;
    case KnownFolder::ProgramFilesX86:
        if (auto prefix = wine_prefix(environment))
            return *prefix / "drive_c" / "Program Files (x86)";
        return std::nullopt;
    }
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

// Splits at both kinds of slash and drops empty parts. For "a\b//c" the ends found are 1, 3, 4 and
// 6: the third has end equal to start and adds nothing, so the result is a, b, c.
std::vector<std::string> windows_path_components(std::string_view relative)
{
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find_first_of("\\/", start);
        if (end == std::string_view::npos)
            end = relative.size();
        if (end > start)
            names.emplace_back(relative.substr(start, end - start));
        start = end + 1;
    }
    return names;
}

// Components hold no slash, so none is an absolute path that would make /= throw `base` away; a
// leading separator in `relative` has no effect.
std::filesystem::path join_windows_path(std::filesystem::path base, std::string_view relative)
{
    for (auto const& name : windows_path_components(relative))
        base /= name;
    return base;
}

} // namespace platform
