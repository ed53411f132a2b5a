/*
 * Keeps a record of what was created on the desktop as a key file group, and uses it later to undo
 * that. On the way out, `note_missing_folders` must run before the folders are created, and
 * `made_group` turns the record into text to append to an entry. On the way back, `read_made`
 * recovers the record, `without_added_group` trims a list's text, and `leave_as_found` deletes the
 * cache and the emptied folders. The text helpers share one line walker, which relies on the same
 * line reader as the list editor.
 */
#include "platform/linux/desktop/left_as_found.h"

#include "platform/folder_tree.h"
#include "platform/linux/desktop/key_file_handle.h"
#include "platform/linux/desktop/key_file_line.h"
#include "platform/utf8.h"

#include <glib.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace platform::detail {

namespace {

// These names are stored in entries already written: under a changed name, `read_made` would find
// nothing in them and what they record would stay behind.
constexpr char const* GROUP = "X-Vask Made For Links";
constexpr char const* FOLDERS_KEY = "Folders";
constexpr char const* LISTS_KEY = "Lists";
constexpr char const* LIST_ENDS_KEY = "ListEnds";
constexpr char const* CACHE_KEY = "Cache";
constexpr char const* CACHE_FILE = "mimeinfo.cache";

// A path a key file can hold (key files are UTF-8); one that is not stays unrecorded, and so is
// never removed.
void set_paths(GKeyFile* file, char const* key, std::set<std::filesystem::path> const& paths)
{
    std::vector<std::string> texts;
    for (auto const& path : paths) {
        if (is_valid_utf8(path.native()))
            texts.push_back(path.native());
    }
    // Writing no key leaves the group uncreated, which is how `made_group` can tell that nothing
    // was made.
    if (texts.empty())
        return;
    // The pointers are taken only once `texts` is complete, since a growing vector moves its
    // strings.
    std::vector<gchar const*> list;
    for (auto const& text : texts)
        list.push_back(text.c_str());
    g_key_file_set_string_list(file, GROUP, key, list.data(), list.size());
}

std::set<std::filesystem::path> paths_of(GKeyFile* file, char const* key)
{
    std::set<std::filesystem::path> paths;
    gsize count = 0;
    // A missing key gives null and leaves `count` at 0, so the loop is skipped and `g_strfreev`
    // accepts the null.
    gchar** texts = g_key_file_get_string_list(file, GROUP, key, &count, nullptr);
    for (gsize i = 0; i < count; ++i) {
        std::filesystem::path const path(texts[i]);
        // Relative paths are dropped, because they would be resolved against whatever folder the
        // process runs in. The rest are normalized so that one folder spelled two ways is held
        // once.
        if (path.is_absolute())
            paths.insert(path.lexically_normal());
    }
    g_strfreev(texts);
    return paths;
}

// Each as its length, a colon and its path.
void set_ends(GKeyFile* file, std::map<std::filesystem::path, std::uint64_t> const& ends)
{
    // A length of 120 for "/a/list" becomes "120:/a/list". Holding these texts as paths lets
    // `set_paths` write them and apply its UTF-8 check.
    std::set<std::filesystem::path> texts;
    for (auto const& [path, end] : ends)
        texts.insert(std::to_string(end) + ":" + path.native());
    set_paths(file, LIST_ENDS_KEY, texts);
}

std::map<std::filesystem::path, std::uint64_t> ends_of(GKeyFile* file)
{
    std::map<std::filesystem::path, std::uint64_t> ends;
    gsize count = 0;
    gchar** texts = g_key_file_get_string_list(file, GROUP, LIST_ENDS_KEY, &count, nullptr);
    for (gsize i = 0; i < count; ++i) {
        std::string_view const text = texts[i];
        auto const colon = text.find(':');
        auto const digits = text.substr(0, colon);
        std::filesystem::path const path(colon == std::string_view::npos ? "" : text.substr(colon + 1));
        // At most 19 digits are let through: the largest such number, 9999999999999999999, still
        // fits in 64 bits, so `std::stoull` cannot throw. Without a colon the path is empty and
        // the item is skipped.
        if (!digits.empty() && digits.size() < 20 && digits.find_first_not_of("0123456789") == std::string_view::npos
            && path.is_absolute())
            ends[path.lexically_normal()] = std::stoull(std::string(digits));
    }
    g_strfreev(texts);
    return ends;
}

// Whether `holds` answers true for every line of a key file, as its reader takes them apart.
template<class Holds> bool every_line(std::string_view text, Holds const& holds)
{
    // Both `min` calls handle a last line without a line feed, where `find` gives `npos`. A final
    // line feed yields no extra empty line, and an empty text satisfies any `holds`.
    while (!text.empty()) {
        auto const end = std::min(text.find('\n'), text.size());
        if (!holds(read_key_file_line(text.substr(0, end))))
            return false;
        text.remove_prefix(std::min(end + 1, text.size()));
    }
    return true;
}

} // namespace

void MadeForLinks::add(MadeForLinks const& other)
{
    folders.insert(other.folders.begin(), other.folders.end());
    lists.insert(other.lists.begin(), other.lists.end());
    // Inserting into a map keeps an entry that is already there, so for a list in both records the
    // length held here wins over the one in `other`.
    list_ends.insert(other.list_ends.begin(), other.list_ends.end());
    cache = cache || other.cache;
}

std::string made_group(MadeForLinks const& made)
{
    KeyFile file(g_key_file_new());
    set_paths(file.get(), FOLDERS_KEY, made.folders);
    set_paths(file.get(), LISTS_KEY, made.lists);
    set_ends(file.get(), made.list_ends);
    if (made.cache)
        g_key_file_set_boolean(file.get(), GROUP, CACHE_KEY, TRUE);
    // The group exists only if one of the writes above had something to store.
    if (!g_key_file_has_group(file.get(), GROUP))
        return {};
    gsize length = 0;
    gchar* text = g_key_file_to_data(file.get(), &length, nullptr);
    std::string group(1, '\n');
    group.append(text, length);
    g_free(text);
    return group;
}

MadeForLinks read_made(std::string_view entry)
{
    MadeForLinks made;
    KeyFile file(g_key_file_new());
    // On text GLib cannot parse, the record stays empty, so nothing is taken as made.
    if (!g_key_file_load_from_data(file.get(), entry.data(), entry.size(), G_KEY_FILE_NONE, nullptr))
        return made;
    made.folders = paths_of(file.get(), FOLDERS_KEY);
    made.lists = paths_of(file.get(), LISTS_KEY);
    made.list_ends = ends_of(file.get());
    made.cache = g_key_file_get_boolean(file.get(), GROUP, CACHE_KEY, nullptr);
    return made;
}

void note_missing_folders(MadeForLinks& made, std::filesystem::path const& folder)
{
    std::error_code error;
    // Climbs until something exists or only the root is left. With "/a" present, "/a/b/c" notes
    // "/a/b/c" and "/a/b". `symlink_status` does not follow links, so a dangling link counts as
    // existing.
    for (auto path = folder.lexically_normal(); path.has_relative_path(); path = path.parent_path()) {
        if (std::filesystem::exists(std::filesystem::symlink_status(path, error)))
            return;
        made.folders.insert(path);
    }
}

bool holds_nothing(std::string_view text, std::string_view group)
{
    // A comment, a key, a malformed line or another group's header each count as content, while an
    // empty text holds nothing.
    return every_line(text, [group](KeyFileLine const& line) {
        return line.kind == KeyFileLine::Kind::Blank || (line.kind == KeyFileLine::Kind::Group && line.group == group);
    });
}

bool has_group(std::string_view text, std::string_view group)
{
    // The walk stops at the first header that matches, so the answer is the negation of "no line
    // is this group's header".
    return !every_line(text,
        [group](KeyFileLine const& line) { return line.kind != KeyFileLine::Kind::Group || line.group != group; });
}

std::string without_added_group(std::string text, std::uint64_t end, std::string_view group)
{
    // A list no longer than it was before has nothing after the old end to cut.
    if (end >= text.size())
        return text;
    std::string_view const added = std::string_view(text).substr(end);
    // The group was added after the list's last line, whole: the cut falls at a line's end.
    bool const at_line_end = end == 0 || text[end - 1] == '\n' || added.starts_with('\n') || added.starts_with("\r\n");
    // With `end` 8, "[A]\nx=y\n" followed by "\n[G]\n" is cut back to its first 8 bytes when
    // `group` is "G". One key under "[G]" keeps the whole text.
    if (at_line_end && holds_nothing(added, group))
        text.resize(end);
    return text;
}

void leave_as_found(MadeForLinks const& made, std::filesystem::path const& applications_folder)
{
    // The desktop went without it before, the link tools' lookup included, which falls back on it
    // where no list names a default.
    if (made.cache && entry_kind(tree_path_of(applications_folder / CACHE_FILE)) == EntryKind::File)
        (void)remove_file(tree_path_of(applications_folder / CACHE_FILE));
    // The set's own order puts a parent before its children, and a parent still holding a child is
    // not empty, so the paths are copied out and sorted again.
    std::vector<std::filesystem::path> folders(made.folders.begin(), made.folders.end());
    // A folder inside another has the longer path.
    std::ranges::sort(folders, [](auto const& a, auto const& b) { return a.native().size() > b.native().size(); });
    for (auto const& folder : folders)
        (void)remove_empty_folder(tree_path_of(folder));
}

} // namespace platform::detail
