#include "platform/scheme_handlers.h"

#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/known_folders.h"
#include "platform/linux/desktop/desktop_database.h"
#include "platform/linux/desktop/desktop_entry_text.h"
#include "platform/linux/desktop/desktop_reader.h"
#include "platform/linux/desktop/left_as_found.h"
#include "platform/linux/desktop/mimeapps_list.h"
#include "platform/own_executable.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <unistd.h>

// URI-scheme handlers on a freedesktop desktop. The handler of scheme S is the first installed
// application entry that a "mimeapps.list" names for "x-scheme-handler/S" under "[Default
// Applications]", the lists read in the desktop's order: in the user's configuration folder, the
// system's, then the data folders' "applications", each folder's lists of the current desktops
// ("<desktop>-mimeapps.list", XDG_CURRENT_DESKTOP) before its common one. A list is read as the
// desktop reads it (desktop_reader.h): of a type given twice, the last value counts. This
// program's handler is an entry of its own in the user's applications folder that starts this
// executable with "--uri" and the link; taking and giving back schemes edits only the user's own
// lists, each as a whole and replaced atomically, and leaves a damaged one as it is. Giving them
// back leaves the folders as taking them found them (left_as_found.h).
namespace platform {

namespace {

using detail::MimeAppsList;

constexpr std::string_view OWN_ENTRY = "vask-game-links.desktop";
// This program's entry as a list's value ends in ";", as the desktop's own writer makes one: the
// desktop tools' scripts cut a value at its first ";", which keeps them from taking the carriage
// return of a line in a list of CR LF lines for part of the id.
constexpr std::string_view OWN_VALUE = "vask-game-links.desktop;";
constexpr std::size_t MAX_LIST_BYTES = 1024 * 1024;
constexpr std::string_view DEFAULTS_GROUP = "Default Applications";

std::string scheme_type(std::string_view scheme)
{
    return "x-scheme-handler/" + std::string(scheme);
}

std::string path_text(std::filesystem::path const& path)
{
    return lossy_utf8(path.native());
}

std::string home_missing()
{
    return "Vask couldn't find your home folder, where the desktop keeps its settings.";
}

std::string damaged(std::filesystem::path const& file, std::string const& why)
{
    return "The desktop's list of default applications " + path_text(file) + " is damaged (" + why
        + "), so Vask left it as it was.";
}

// A file that is missing reads as empty; one that cannot be read fails with the system's reason.
std::expected<std::string, std::string> read_if_present(std::filesystem::path const& file)
{
    auto bytes = read_regular_file(file, MAX_LIST_BYTES);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error() == std::errc::no_such_file_or_directory)
        return std::string();
    return std::unexpected("Vask couldn't read " + path_text(file) + ": " + bytes.error().message() + ".");
}

// A list that is a link (kept among the user's own settings elsewhere, say) stays a link: the file
// it leads to is replaced.
std::filesystem::path write_target(std::filesystem::path const& file)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error))
        return file;
    auto resolved = std::filesystem::weakly_canonical(file, error);
    return error ? file : resolved;
}

// Whether a name is one of the temporaries ".<file>.<pid>-<n>.tmp" that `write_whole` makes for `file`.
bool is_temporary_of(std::string_view name, std::string_view file)
{
    if (!name.starts_with('.') || !name.ends_with(".tmp"))
        return false;
    name.remove_prefix(1);
    name.remove_suffix(4);
    if (!name.starts_with(file) || name.size() <= file.size() || name[file.size()] != '.')
        return false;
    name.remove_prefix(file.size() + 1);
    auto const dash = name.find('-');
    auto const digits = [](std::string_view part) {
        return !part.empty() && part.find_first_not_of("0123456789") == std::string_view::npos;
    };
    return dash != std::string_view::npos && digits(name.substr(0, dash)) && digits(name.substr(dash + 1));
}

// Replaces the file whole: the text goes to a new sibling, which then takes the file's place. The
// siblings of the same file that writers killed half-way left go first: no process holds them.
std::expected<void, std::string> write_whole(std::filesystem::path const& file, std::string_view text)
{
    static std::atomic<unsigned> sequence = 0;
    auto const target = tree_path_of(write_target(file));
    if (auto made = create_folders({ target.root, {} }); !made)
        return std::unexpected("Vask couldn't create " + path_text(target.root) + ": " + made.error().message() + ".");
    remove_unheld_entries({ target.root, {} }, EntryKind::File,
        [name = target.relative.string()](std::string_view entry) { return is_temporary_of(entry, name); });
    auto const names = [&] {
        std::string name(1, '.');
        name += target.relative.string() + "." + std::to_string(::getpid()) + "-" + std::to_string(sequence++) + ".tmp";
        return name;
    };
    auto staged = stage_beside(target, names, [text](int fd) { return write_all(fd, text); },
        { .mode = 0666, .durability = Durability::Synced });
    auto const moved = staged ? staged->move_over(target, SyncFolder::Yes) : std::unexpected(staged.error());
    if (!moved)
        return std::unexpected("Vask couldn't write " + path_text(file) + ": " + moved.error().message() + ".");
    return {};
}

// The desktops named by XDG_CURRENT_DESKTOP, in lower case, each of which may keep a list of its own.
std::vector<std::string> current_desktops(Environment const& environment)
{
    std::vector<std::string> desktops;
    auto const value = environment.get("XDG_CURRENT_DESKTOP").value_or("");
    std::size_t start = 0;
    while (start < value.size()) {
        auto end = value.find(':', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            desktops.push_back(lower_ascii(value.substr(start, end - start)));
        start = end + 1;
    }
    return desktops;
}

// The entry ids a value of a list names, as the desktop splits it.
std::vector<std::string> ids_of(std::string_view value)
{
    auto const read = detail::read_list_default("[Default Applications]\nx=" + std::string(value) + "\n", "x");
    return read ? read->ids : std::vector<std::string> {};
}

// Whether a value can be written back as the one line it was read from: a value kept in the
// settings that would break its line apart (or hold a NUL) would change lines it is not about.
bool fits_one_line(std::string_view value)
{
    return value.find_first_of(std::string_view("\n\r\0", 3)) == std::string_view::npos && is_valid_utf8(value);
}

class DesktopSchemeHandlers final : public SchemeHandlers {
public:
    DesktopSchemeHandlers(Environment const& environment, std::filesystem::path own_exe)
        : m_environment(environment)
        , m_own_exe(std::move(own_exe))
    { }

    std::optional<std::string> default_handler(std::string_view scheme) const override
    {
        auto const decided = lookup(scheme_type(scheme), {});
        return decided ? std::optional(decided->value) : std::nullopt;
    }

    bool is_own(std::string_view handler) const override { return first_installed(ids_of(handler)) == OWN_ENTRY; }

    bool exists(std::string_view handler) const override
    {
        auto const applications = folders().applications;
        return std::ranges::any_of(ids_of(handler), [&](std::string const& id) {
            auto const file = detail::find_desktop_id(id, applications);
            return file && detail::application_entry_present(*file);
        });
    }

    std::optional<std::string> replaced_handler(std::string_view scheme) const override;

    bool own_handler_current() const override
    {
        auto const entry = folders().own_entry;
        if (!entry || m_own_exe.empty())
            return false;
        auto const read = detail::read_application_entry(*entry);
        return read && !read->hidden && read->exec_line == own_exec();
    }

    std::expected<void, std::string> take(std::vector<std::string> const& schemes) override;
    std::expected<void, std::string> give_back(std::vector<SchemeReturn> const& returns) override;

private:
    Environment const& m_environment;
    std::filesystem::path m_own_exe;

    struct Folders {
        // The user's own lists, in the desktop's order; the last is the common one.
        std::vector<std::filesystem::path> user_lists;
        std::vector<std::filesystem::path> lists;
        std::vector<std::filesystem::path> applications;
        std::optional<std::filesystem::path> own_entry;
    };

    // What the list that decides a type gives it.
    struct Decided {
        std::string value; // as written
        std::string handler; // the entry it starts
    };

    using ListTexts = std::map<std::filesystem::path, std::string>;

    Folders folders() const
    {
        Folders found;
        auto const desktops = current_desktops(m_environment);
        auto lists_of = [&](std::filesystem::path const& folder) {
            std::vector<std::filesystem::path> lists;
            for (auto const& desktop : desktops)
                lists.push_back(folder / (desktop + "-mimeapps.list"));
            lists.push_back(folder / "mimeapps.list");
            return lists;
        };
        if (auto config = user_config_folder(m_environment)) {
            found.user_lists = lists_of(*config);
            found.lists = found.user_lists;
        }
        for (auto const& folder : system_config_folders(m_environment))
            std::ranges::copy(lists_of(folder), std::back_inserter(found.lists));
        if (auto data = user_data_folder(m_environment))
            found.own_entry = *data / "applications" / std::string(OWN_ENTRY);
        found.applications = detail::applications_folders(m_environment);
        for (auto const& folder : found.applications)
            std::ranges::copy(lists_of(folder), std::back_inserter(found.lists));
        return found;
    }

    // The first id of the list that names an entry the desktop can start, or one of `counted`.
    std::optional<std::string> first_installed(
        std::vector<std::string> const& ids, std::vector<std::string> const& counted = {}) const
    {
        auto const applications = folders().applications;
        for (auto const& id : ids) {
            if (std::ranges::find(counted, id) != counted.end())
                return id;
            auto const file = detail::find_desktop_id(id, applications);
            auto const entry = file ? detail::read_application_entry(*file) : std::nullopt;
            if (entry && !entry->hidden)
                return id;
        }
        return std::nullopt;
    }

    // The desktop's own lookup of a type's default, with `edited` texts in place of those lists
    // and the entries of `counted` taken for installed.
    std::optional<Decided> lookup(
        std::string_view type, ListTexts const& edited, std::vector<std::string> const& counted = {}) const
    {
        for (auto const& list : folders().lists) {
            std::string text;
            if (auto found = edited.find(list); found != edited.end()) {
                text = found->second;
            } else if (auto read = read_regular_file(list, MAX_LIST_BYTES)) {
                text = std::move(*read);
            } else {
                continue;
            }
            // A list the desktop cannot read counts for nothing, as its own reader has it.
            auto const given = detail::read_list_default(text, type);
            if (!given)
                continue;
            if (auto handler = first_installed(given->ids, counted))
                return Decided { given->value, std::move(*handler) };
        }
        return std::nullopt;
    }

    std::string own_exec() const { return detail::exec_argument(m_own_exe.string()) + " --uri %u"; }

    static detail::MadeForLinks made_by_take(
        Folders const& found, std::map<std::filesystem::path, MimeAppsList> const& edits, ListTexts const& before);

    // Each of the user's lists as it is now, read before anything is changed.
    std::expected<ListTexts, std::string> read_user_lists(Folders const& found) const
    {
        ListTexts texts;
        for (auto const& list : found.user_lists) {
            auto text = read_if_present(list);
            if (!text)
                return std::unexpected(text.error());
            texts.emplace(list, std::move(*text));
        }
        return texts;
    }
};

// The user's list a type's default goes into: where the desktop reads it first among them, the
// first that gives it a default at all (a desktop's own list, say), else the common one, the last.
// A damaged list that names the type stands in the way, for the lenient readers that take it.
std::expected<std::filesystem::path, std::string> list_to_take(
    std::vector<std::filesystem::path> const& user_lists, std::map<std::filesystem::path, std::string> const& texts,
    std::string_view type)
{
    for (auto const& list : user_lists) {
        auto const& text = texts.at(list);
        if (auto const parsed = MimeAppsList::parse(text); !parsed) {
            if (MimeAppsList::mentions(text, type))
                return std::unexpected(damaged(list, parsed.error()));
        } else if (detail::read_list_default(text, type)) {
            return list;
        }
    }
    return user_lists.back();
}

// What the line that taking the type over replaces gives it. The desktop's lookup passes over a
// line whose program it cannot find right now (Wine's entry while no Wine is on the PATH), yet
// that line is what the player set and must come back as it was.
std::optional<std::string> DesktopSchemeHandlers::replaced_handler(std::string_view scheme) const
{
    auto const type = scheme_type(scheme);
    auto const found = folders();
    if (auto const texts = read_user_lists(found); texts && !found.user_lists.empty()) {
        if (auto const target = list_to_take(found.user_lists, *texts, type)) {
            auto const given = detail::read_list_default(texts->at(*target), type);
            if (given && std::ranges::find(given->ids, OWN_ENTRY) == given->ids.end())
                return given->value;
        }
    }
    return default_handler(scheme);
}

// Takes a list into `edits` once, refused when the editor cannot keep its other lines as they are.
std::expected<MimeAppsList*, std::string> edit_of(
    std::map<std::filesystem::path, MimeAppsList>& edits, std::filesystem::path const& list, std::string const& text)
{
    if (auto found = edits.find(list); found != edits.end())
        return &found->second;
    auto parsed = MimeAppsList::parse(text);
    if (!parsed)
        return std::unexpected(damaged(list, parsed.error()));
    return &edits.emplace(list, std::move(*parsed)).first->second;
}

// What taking the links is about to make that is not there: the lists it writes that do not exist,
// the folders it writes them and its entry in, and the applications folder's cache.
detail::MadeForLinks DesktopSchemeHandlers::made_by_take(
    Folders const& found, std::map<std::filesystem::path, MimeAppsList> const& edits, ListTexts const& before)
{
    detail::MadeForLinks made;
    std::error_code error;
    for (auto const& [list, edit] : edits) {
        if (edit.text() == before.at(list))
            continue;
        if (!std::filesystem::exists(std::filesystem::symlink_status(list, error)))
            made.lists.insert(list);
        else if (!detail::has_group(before.at(list), DEFAULTS_GROUP))
            made.list_ends[list] = before.at(list).size();
        detail::note_missing_folders(made, write_target(list).parent_path());
    }
    auto const applications = found.own_entry->parent_path();
    detail::note_missing_folders(made, applications);
    made.cache = !std::filesystem::exists(std::filesystem::symlink_status(applications / "mimeinfo.cache", error));
    return made;
}

std::expected<void, std::string> DesktopSchemeHandlers::take(std::vector<std::string> const& schemes)
{
    auto const found = folders();
    if (found.user_lists.empty() || !found.own_entry)
        return std::unexpected(home_missing());
    if (!m_own_exe.is_absolute() || !detail::fits_desktop_entry(m_own_exe.string()))
        return std::unexpected("Vask's own path " + path_text(m_own_exe) + " cannot be written into a desktop entry.");
    // Read and checked first: a list that cannot be edited leaves everything as it was.
    auto const before = read_user_lists(found);
    if (!before)
        return std::unexpected(before.error());
    std::map<std::filesystem::path, MimeAppsList> edits;
    std::string mime_types;
    for (auto const& scheme : schemes) {
        auto const type = scheme_type(scheme);
        mime_types += type + ";";
        auto const target = list_to_take(found.user_lists, *before, type);
        if (!target)
            return std::unexpected(target.error());
        auto edit = edit_of(edits, *target, before->at(*target));
        if (!edit)
            return std::unexpected(edit.error());
        (*edit)->set_default(type, OWN_VALUE);
    }

    auto const entry_before = read_if_present(*found.own_entry);
    if (!entry_before)
        return std::unexpected(entry_before.error());
    // What is not there yet and this take makes, kept with what earlier takes made, for the links
    // to be given back leaving the folders as they were.
    auto const made_now = made_by_take(found, edits, *before);
    auto made = detail::read_made(*entry_before);
    made.add(made_now);
    std::string const entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vask\n"
                              "Comment=Starts Roblox games from their links through Vask\n"
                              "Exec="
        + detail::entry_value(own_exec()) + "\nMimeType=" + mime_types + "\nNoDisplay=true\nTerminal=false\n"
        + detail::made_group(made);
    if (auto written = write_whole(*found.own_entry, entry); !written)
        return written;

    // What was changed is put back when a later step fails: the desktop keeps its earlier handlers.
    std::vector<std::filesystem::path> written_lists;
    auto undo = [&](std::string message) -> std::expected<void, std::string> {
        for (auto const& list : written_lists) {
            if (made_now.lists.contains(list))
                (void)remove_file(tree_path_of(list));
            else
                (void)write_whole(list, before->at(list));
        }
        if (entry_before->empty())
            (void)remove_file(tree_path_of(*found.own_entry));
        else
            (void)write_whole(*found.own_entry, *entry_before);
        if (!made_now.cache)
            detail::refresh_desktop_database(found.own_entry->parent_path());
        detail::leave_as_found(made_now, found.own_entry->parent_path());
        return std::unexpected(std::move(message));
    };
    for (auto const& [list, edit] : edits) {
        if (edit.text() == before->at(list))
            continue;
        if (auto written = write_whole(list, edit.text()); !written)
            return undo(written.error());
        written_lists.push_back(list);
    }
    detail::refresh_desktop_database(found.own_entry->parent_path());

    // Done only when the desktop's own lookup names this program now.
    for (auto const& scheme : schemes) {
        auto const decided = lookup(scheme_type(scheme), {});
        if (!decided)
            return undo("The desktop can't start Vask for " + scheme + " links, so Vask left them as they were.");
        if (decided->handler != OWN_ENTRY)
            return undo("The desktop would still start " + decided->handler + " for " + scheme
                + " links, so Vask left them as they were.");
    }
    return {};
}

std::expected<void, std::string> DesktopSchemeHandlers::give_back(std::vector<SchemeReturn> const& returns)
{
    auto const found = folders();
    if (found.user_lists.empty() || !found.own_entry)
        return std::unexpected(home_missing());
    auto const before = read_user_lists(found);
    if (!before)
        return std::unexpected(before.error());
    auto const made = detail::read_made(read_if_present(*found.own_entry).value_or(""));
    std::map<std::filesystem::path, MimeAppsList> edits;
    ListTexts edited;
    for (auto const& given : returns) {
        auto const type = scheme_type(given.scheme);
        // The user's lists that name this program for the type lose that line; the earlier
        // handler takes its place in the first of them, unless the desktop finds it without.
        std::vector<std::filesystem::path> naming;
        for (auto const& list : found.user_lists) {
            auto const now = edited.contains(list) ? edited.at(list) : before->at(list);
            auto const given_ids = detail::read_list_default(now, type);
            if (given_ids && std::ranges::find(given_ids->ids, OWN_ENTRY) != given_ids->ids.end())
                naming.push_back(list);
        }
        if (naming.empty())
            continue;
        std::optional<MimeAppsList> first;
        for (auto const& list : naming) {
            auto edit = edit_of(edits, list, before->at(list));
            if (!edit)
                return std::unexpected(edit.error());
            if (!first)
                first = **edit;
            (*edit)->remove_default(type);
            edited[list] = (*edit)->text();
        }
        // The earlier handler's entries may be missing right now (an app being reinstalled, a
        // folder of entries this session does not see): the line still names the player's choice
        // and comes back as it was, unless a list the desktop reads later gives it already.
        auto const without = given.handler ? lookup(type, edited, ids_of(*given.handler)) : std::nullopt;
        if (given.handler && fits_one_line(*given.handler) && (!without || without->value != *given.handler)) {
            first->set_default(type, *given.handler);
            edited[naming.front()] = first->text();
            edits.insert_or_assign(naming.front(), std::move(*first));
        }
    }
    // A list the links made goes again once nothing else came into it, and a group of defaults they
    // added at a list's end once it is empty again.
    for (auto const& list : found.user_lists) {
        if (!edited.contains(list) && (made.lists.contains(list) || made.list_ends.contains(list)))
            edited[list] = before->at(list);
    }
    for (auto& [list, text] : edited) {
        if (auto const end = made.list_ends.find(list); end != made.list_ends.end())
            text = detail::without_added_group(std::move(text), end->second, DEFAULTS_GROUP);
        if (made.lists.contains(list) && detail::holds_nothing(text, DEFAULTS_GROUP)
            && entry_kind(tree_path_of(list)) == EntryKind::File) {
            (void)remove_file(tree_path_of(list));
            continue;
        }
        if (text == before->at(list))
            continue;
        if (auto written = write_whole(list, text); !written)
            return written;
    }
    // The schemes are back either way; an entry that cannot be removed is not worth a failure.
    (void)remove_file(tree_path_of(*found.own_entry));
    if (!made.cache)
        detail::refresh_desktop_database(found.own_entry->parent_path());
    detail::leave_as_found(made, found.own_entry->parent_path());
    return {};
}

} // namespace

SchemeHandlers& system_scheme_handlers()
{
    static DesktopSchemeHandlers handlers(process_environment(), own_executable().value_or(""));
    return handlers;
}

std::unique_ptr<SchemeHandlers> desktop_scheme_handlers(Environment const& environment, std::filesystem::path own_exe)
{
    return std::make_unique<DesktopSchemeHandlers>(environment, std::move(own_exe));
}

} // namespace platform
