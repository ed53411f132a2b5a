/*
 * Reads key files through GLib and maps entry ids to files and back. Each read takes the whole
 * file into memory under a size cap, parses it and copies the results out, so no GLib object or
 * string outlives a call. Looking up an id and walking the folders share one depth limit and one
 * folder order, the user's folder first, so an earlier folder's entry stands in front of a later
 * one's with the same id.
 */
#include "platform/linux/desktop/desktop_reader.h"

#include "platform/known_folders.h"
#include "platform/linux/desktop/key_file_handle.h"
#include "platform/regular_file.h"

#include <gio/gdesktopappinfo.h>

#include <algorithm>
#include <memory>
#include <set>

namespace platform::detail {

namespace {

// Entries and lists are a few kilobytes; anything far larger is not one.
constexpr std::size_t MAX_KEY_FILE_BYTES = 1024 * 1024;
// Counts subfolders below an "applications" folder, whose own files are at depth 0; `find_in` and
// the walk both still reach files at depth 8.
constexpr int MAX_DEPTH = 8;
constexpr char const* DEFAULTS_GROUP = "Default Applications";

struct ObjectUnref {
    void operator()(void* object) const { g_object_unref(object); }
};

// GLib hands out strings the caller frees; none of them is kept.
std::string taken(gchar* text)
{
    std::string copy = text ? text : "";
    g_free(text);
    return copy;
}

KeyFile key_file_of(std::string_view text)
{
    KeyFile file(g_key_file_new());
    if (!g_key_file_load_from_data(file.get(), text.data(), text.size(), G_KEY_FILE_NONE, nullptr))
        return nullptr;
    return file;
}

// A line the shell rules can't split, such as one with an unclosed quote, gives no arguments;
// `argv` is then still null, which g_strfreev accepts.
std::vector<std::string> exec_arguments(std::string const& line)
{
    std::vector<std::string> arguments;
    gchar** argv = nullptr;
    if (!line.empty() && g_shell_parse_argv(line.c_str(), nullptr, &argv, nullptr)) {
        for (gchar** argument = argv; *argument; ++argument)
            arguments.emplace_back(*argument);
    }
    g_strfreev(argv);
    return arguments;
}

// Tries the places an id can name: the whole id as a file, then each "-" as a folder's end where
// such a folder exists.
std::optional<std::filesystem::path> find_in(std::filesystem::path const& folder, std::string_view rest, int depth)
{
    std::error_code error;
    auto const file = folder / std::string(rest);
    if (std::filesystem::is_regular_file(file, error))
        return file;
    if (depth == MAX_DEPTH)
        return std::nullopt;
    // The shortest folder name is tried first, and a dead end goes on to the next hyphen. For
    // "a-b-x.desktop" the search enters "a" with "b-x.desktop" left to find, and if that fails
    // "a-b" with "x.desktop".
    for (auto hyphen = rest.find('-'); hyphen != std::string_view::npos; hyphen = rest.find('-', hyphen + 1)) {
        auto const subfolder = folder / std::string(rest.substr(0, hyphen));
        // A leading hyphen would give an empty folder name, which joins to `folder` itself and
        // would search it again without the hyphen.
        if (hyphen > 0 && std::filesystem::is_directory(subfolder, error)) {
            if (auto found = find_in(subfolder, rest.substr(hyphen + 1), depth + 1))
                return found;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<ApplicationEntry> read_application_entry(std::filesystem::path const& path)
{
    auto const text = read_regular_file(path, MAX_KEY_FILE_BYTES);
    if (!text)
        return std::nullopt;
    auto const file = key_file_of(*text);
    if (!file)
        return std::nullopt;
    std::unique_ptr<GDesktopAppInfo, ObjectUnref> const info(g_desktop_app_info_new_from_keyfile(file.get()));
    if (!info)
        return std::nullopt;
    ApplicationEntry entry;
    entry.exec_line = taken(g_desktop_app_info_get_string(info.get(), G_KEY_FILE_DESKTOP_KEY_EXEC));
    entry.exec = exec_arguments(entry.exec_line);
    entry.try_exec = taken(g_desktop_app_info_get_string(info.get(), G_KEY_FILE_DESKTOP_KEY_TRY_EXEC));
    // This string belongs to `info`, unlike those from g_desktop_app_info_get_string, so it is
    // copied and must not go through `taken`, which would free it.
    if (char const* window_class = g_desktop_app_info_get_startup_wm_class(info.get()))
        entry.window_class = window_class;
    // A hidden entry is still returned, so callers have to check the flag themselves.
    entry.hidden = g_desktop_app_info_get_is_hidden(info.get());
    entry.no_display = g_desktop_app_info_get_nodisplay(info.get());
    return entry;
}

// Reads the keys directly rather than through GDesktopAppInfo, which would refuse an entry whose
// program is missing. A Hidden key that is absent or no valid boolean reads as false.
bool application_entry_present(std::filesystem::path const& path)
{
    auto const text = read_regular_file(path, MAX_KEY_FILE_BYTES);
    auto const file = text ? key_file_of(*text) : nullptr;
    if (!file)
        return false;
    auto const type = taken(g_key_file_get_string(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr));
    return type == G_KEY_FILE_DESKTOP_TYPE_APPLICATION
        && !g_key_file_get_boolean(file.get(), G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_HIDDEN, nullptr);
}

std::optional<ListDefault> read_list_default(std::string_view list, std::string_view type)
{
    auto const file = key_file_of(list);
    std::string const key(type);
    if (!file || !g_key_file_has_key(file.get(), DEFAULTS_GROUP, key.c_str(), nullptr))
        return std::nullopt;
    ListDefault found;
    found.value = taken(g_key_file_get_value(file.get(), DEFAULTS_GROUP, key.c_str(), nullptr));
    gsize count = 0;
    gchar** ids = g_key_file_get_string_list(file.get(), DEFAULTS_GROUP, key.c_str(), &count, nullptr);
    for (gsize i = 0; i < count; ++i) {
        // Doubled separators leave empty items: "a.desktop;;b.desktop" yields two ids, while
        // `value` keeps the text as written.
        if (*ids[i] != '\0')
            found.ids.emplace_back(ids[i]);
    }
    g_strfreev(ids);
    return found;
}

std::vector<std::filesystem::path> applications_folders(Environment const& environment)
{
    std::vector<std::filesystem::path> folders;
    if (auto data = user_data_folder(environment))
        folders.push_back(*data / "applications");
    for (auto const& folder : system_data_folders(environment))
        folders.push_back(folder / "applications");
    return folders;
}

std::optional<std::filesystem::path> find_desktop_id(
    std::string_view id, std::vector<std::filesystem::path> const& applications_folders)
{
    // Joining a path that starts with "/" would replace the folder, and "../" would climb out of
    // it, so an id with a slash is turned down before any folder is searched.
    if (!id.ends_with(".desktop") || id.find('/') != std::string_view::npos)
        return std::nullopt;
    for (auto const& folder : applications_folders) {
        if (auto found = find_in(folder, id, 0))
            return found;
    }
    return std::nullopt;
}

void for_each_desktop_entry(std::vector<std::filesystem::path> const& applications_folders,
    std::function<void(std::string const& id, std::filesystem::path const& file)> const& visit)
{
    std::set<std::string> seen_ids;
    for (auto const& folder : applications_folders) {
        std::error_code error;
        std::filesystem::recursive_directory_iterator walk(folder, std::filesystem::directory_options::skip_permission_denied, error);
        // A folder that is missing or can't be opened sets `error` at once and is skipped; the
        // next folder starts with a fresh one.
        for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
            if (walk.depth() >= MAX_DEPTH)
                walk.disable_recursion_pending();
            auto const& path = walk->path();
            if (path.extension() != ".desktop" || !walk->is_regular_file(error))
                continue;
            auto id = path.lexically_relative(folder).generic_string();
            std::replace(id.begin(), id.end(), '/', '-');
            // The id is recorded before the entry is read, so a user's file hides the system's of
            // the same id even when it is marked Hidden or is damaged. "wine/x.desktop" and
            // "wine-x.desktop" share an id too, and the one walked first is visited.
            if (seen_ids.insert(id).second)
                visit(id, path);
        }
    }
}

} // namespace platform::detail
