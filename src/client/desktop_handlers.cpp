/*
 * Makes the program the desktop's handler for URL schemes, and undoes it, by editing the user's
 * own desktop files. A registration has two parts: an entry file that says how to start the
 * program, and a line for each scheme in mimeapps.list that names that entry. `take` writes the
 * entry before the list and `give_back` restores the list before removing the entry, so the list
 * isn't made to name an entry that is still to be written. `resolve` answers which handler the
 * desktop would pick, also for an edited list not yet written. Nothing is cached: the files are
 * read afresh on each call.
 */
#include "client/desktop_handlers.h"

#include "client/desktop_entry.h"
#include "client/mimeapps_list.h"
#include "client/unicode_text.h"
#include "core/state_files.h"
#include "platform/folder_tree.h"
#include "platform/regular_file.h"
#include "platform/ascii.h"
#include "platform/desktop_database.h"
#include "platform/files.h"
#include "platform/known_folders.h"
#include "platform/own_executable.h"

#include <algorithm>

namespace client {

namespace {

// Lists and entries are a few kilobytes; anything far larger is not one.
constexpr std::uint64_t MAX_DESKTOP_FILE_BYTES = 1024 * 1024;

// The desktop's lists treat a scheme as a MIME type: "roblox" becomes "x-scheme-handler/roblox".
std::string scheme_type(std::string_view scheme)
{
    return "x-scheme-handler/" + std::string(scheme);
}

bool is_entry_file(std::filesystem::path const& path)
{
    // With the error code given, a path that can't be examined counts as no entry file instead of
    // throwing.
    std::error_code error;
    return std::filesystem::is_regular_file(path, error);
}

// A file that is missing reads as empty; one that cannot be read fails with the system's reason.
std::expected<std::string, std::string> read_if_present(std::filesystem::path const& file)
{
    auto bytes = platform::read_regular_file(file, MAX_DESKTOP_FILE_BYTES);
    if (bytes)
        return std::move(*bytes);
    if (bytes.error() == std::errc::no_such_file_or_directory)
        return std::string();
    return std::unexpected("Vask couldn't read " + path_text(file) + ": " + core::io_error_text(bytes.error()) + ".");
}

// Stricter than `resolve`, which skips a list it can't read or parse: this one is going to be
// written back, and going on without its content would lose the user's other defaults.
std::expected<MimeAppsList, std::string> read_user_list(std::filesystem::path const& file)
{
    auto text = read_if_present(file);
    if (!text)
        return std::unexpected(text.error());
    auto list = MimeAppsList::parse(*text);
    if (!list)
        return std::unexpected("The desktop's list of default applications " + path_text(file) + " is damaged ("
            + list.error() + "), so Vask left it as it was.");
    return list;
}

// A list that is a link (kept among the user's own settings elsewhere, say) stays a link: the file
// it leads to is replaced.
std::filesystem::path write_target(std::filesystem::path const& file)
{
    std::error_code error;
    if (!std::filesystem::is_symlink(file, error))
        return file;
    auto resolved = std::filesystem::weakly_canonical(file, error);
    // When the link can't be resolved, the write goes to the link's own path.
    return error ? file : resolved;
}

std::expected<void, std::string> write_whole(std::filesystem::path const& file, std::string_view text)
{
    // A new account may not have these folders yet.
    if (auto created = platform::create_folders({ file.parent_path(), "" }); !created)
        return std::unexpected(
            "Vask couldn't create " + path_text(file.parent_path()) + ": " + core::io_error_text(created.error()) + ".");
    auto written = core::replace_file(platform::tree_path_of(write_target(file)), text, core::unchecked_file());
    if (!written)
        return std::unexpected("Vask couldn't write " + path_text(file) + ": " + written.error() + ".");
    return {};
}

// The desktops named by XDG_CURRENT_DESKTOP, in lower case, each of which may keep a list of its own.
std::vector<std::string> current_desktops(platform::Environment const& environment)
{
    // "ubuntu:GNOME" gives "ubuntu" and "gnome". The order is kept, since `resolve` looks at the
    // lists in it, and empty parts are dropped.
    std::vector<std::string> desktops;
    auto const value = environment.get("XDG_CURRENT_DESKTOP").value_or("");
    std::size_t start = 0;
    while (start < value.size()) {
        auto end = value.find(':', start);
        if (end == std::string::npos)
            end = value.size();
        if (end > start)
            desktops.push_back(platform::lower_ascii(value.substr(start, end - start)));
        start = end + 1;
    }
    return desktops;
}

} // namespace

// The environment is kept by reference and must outlive this object.
DesktopSchemeHandlers::DesktopSchemeHandlers(platform::Environment const& environment, std::filesystem::path own_exe)
    : m_environment(environment)
    , m_own_exe(std::move(own_exe))
{ }

std::optional<std::filesystem::path> DesktopSchemeHandlers::user_list_file() const
{
    if (auto config = platform::user_config_folder(m_environment))
        return *config / "mimeapps.list";
    return std::nullopt;
}

std::optional<std::filesystem::path> DesktopSchemeHandlers::own_entry_file() const
{
    if (auto data = platform::user_data_folder(m_environment))
        return *data / "applications" / std::string(OWN_HANDLER_ENTRY);
    return std::nullopt;
}

// "%u" is added after `exec_argument`, which would double its percent sign; left single, it is the
// field code that the launcher replaces with the link. `take` writes this text and
// `own_handler_current` compares with it, so both must get it from here.
std::string DesktopSchemeHandlers::own_exec() const
{
    return entry_value(exec_argument(m_own_exe.string()) + " --uri %u");
}

bool DesktopSchemeHandlers::exists(std::string_view handler) const
{
    // An id names an entry, not a path, so these can't be one.
    if (handler.empty() || handler.find('/') != std::string_view::npos || handler == "." || handler == "..")
        return false;
    std::vector<std::filesystem::path> folders;
    if (auto data = platform::user_data_folder(m_environment))
        folders.push_back(*data);
    for (auto const& folder : platform::system_data_folders(m_environment))
        folders.push_back(folder);
    // An entry in a subfolder has the folder's name and a hyphen in front of its own in its id.
    auto const hyphen = handler.find('-');
    for (auto const& folder : folders) {
        auto const applications = folder / "applications";
        if (is_entry_file(applications / std::string(handler)))
            return true;
        // The id "kde-foo.desktop" is tried under its own name first and then as foo.desktop in
        // the subfolder kde.
        if (hyphen != std::string_view::npos
            && is_entry_file(applications / std::string(handler.substr(0, hyphen)) / std::string(handler.substr(hyphen + 1))))
            return true;
    }
    return false;
}

// Searches the lists by precedence and returns the first id whose entry exists.
// `edited_user_list`, when given, takes the place of the content of `user_list`, so that
// `give_back` can try a change without writing it.
std::optional<std::string> DesktopSchemeHandlers::resolve(
    std::string_view type, std::filesystem::path const& user_list, MimeAppsList const* edited_user_list) const
{
    auto const desktops = current_desktops(m_environment);
    std::vector<std::filesystem::path> lists;
    auto add_lists_of = [&](std::filesystem::path const& folder) {
        // In each folder the desktops' own lists come before the common one: for GNOME,
        // gnome-mimeapps.list and then mimeapps.list.
        for (auto const& desktop : desktops)
            lists.push_back(folder / (desktop + "-mimeapps.list"));
        lists.push_back(folder / "mimeapps.list");
    };
    // The order of these four steps is the precedence: the user's configuration, the system's,
    // then the applications folders of the user and of the system.
    if (auto config = platform::user_config_folder(m_environment))
        add_lists_of(*config);
    for (auto const& folder : platform::system_config_folders(m_environment))
        add_lists_of(folder);
    if (auto data = platform::user_data_folder(m_environment))
        add_lists_of(*data / "applications");
    for (auto const& folder : platform::system_data_folders(m_environment))
        add_lists_of(folder / "applications");

    for (auto const& file : lists) {
        std::optional<std::string> value;
        // Matched by path, so `user_list` must be what `user_list_file` returns. Lists of a
        // particular desktop are still read from disk.
        if (edited_user_list && file == user_list) {
            value = edited_user_list->default_value(type);
        } else {
            // A list the desktop cannot read counts for nothing, as the desktop's own reader has it.
            auto text = platform::read_regular_file(file, MAX_DESKTOP_FILE_BYTES);
            if (!text)
                continue;
            auto list = MimeAppsList::parse(*text);
            if (!list)
                continue;
            value = list->default_value(type);
        }
        if (!value)
            continue;
        // A list may name several handlers. If none of them is installed, the search goes on with
        // the next list.
        for (auto const& id : desktop_id_list(*value)) {
            if (exists(id))
                return id;
        }
    }
    return std::nullopt;
}

std::optional<std::string> DesktopSchemeHandlers::default_handler(std::string_view scheme) const
{
    // No edited list is given, so the answer comes from the files alone.
    return resolve(scheme_type(scheme), {}, nullptr);
}

bool DesktopSchemeHandlers::is_own(std::string_view handler) const
{
    return handler == OWN_HANDLER_ENTRY;
}

// Whether the entry on disk starts this very executable; false after the program has moved, until
// `take` rewrites it. Whether the lists name the entry isn't looked at.
bool DesktopSchemeHandlers::own_handler_current() const
{
    auto const entry = own_entry_file();
    if (!entry || m_own_exe.empty())
        return false;
    auto text = platform::read_regular_file(*entry, MAX_DESKTOP_FILE_BYTES);
    // A missing Exec key is an empty optional, which never equals the expected text.
    return text && desktop_entry_key(*text, "Exec") == own_exec();
}

std::expected<void, std::string> DesktopSchemeHandlers::take(std::vector<std::string> const& schemes)
{
    auto const list_file = user_list_file();
    auto const entry_file = own_entry_file();
    if (!list_file || !entry_file)
        return std::unexpected(std::string("Vask couldn't find your home folder, where the desktop keeps its settings."));
    // The desktop starts the program from a folder of its own choosing, so a relative path
    // wouldn't do. An empty path, left when the executable is unknown, fails here too.
    if (!m_own_exe.is_absolute() || !fits_desktop_entry(m_own_exe.string()))
        return std::unexpected("Vask's own path " + path_text(m_own_exe) + " cannot be written into a desktop entry.");
    // Read and checked first: a list that cannot be edited leaves everything as it was.
    auto list = read_user_list(*list_file);
    if (!list)
        return std::unexpected(list.error());
    // Taken from the parsed list, not from the file, so that the later comparison sees only the
    // edits made here.
    auto const before = list->text();
    std::string mime_types;
    // For schemes a and b, `mime_types` becomes "x-scheme-handler/a;x-scheme-handler/b;".
    for (auto const& scheme : schemes) {
        list->set_default(scheme_type(scheme), OWN_HANDLER_ENTRY);
        mime_types += scheme_type(scheme) + ";";
    }

    // Has to be asked before the write, after which the file exists in any case. It limits the
    // clean-up below to an entry that this call created.
    bool const entry_existed = is_entry_file(*entry_file);
    std::string const entry = "[Desktop Entry]\n"
                              "Type=Application\n"
                              "Name=Vask\n"
                              "Comment=Starts Roblox games from their links through Vask\n"
                              "Exec="
        + own_exec() + "\nMimeType=" + mime_types + "\nNoDisplay=true\nTerminal=false\n";
    // Written even when the list needs no change, so that a moved executable gets its new path.
    if (auto written = write_whole(*entry_file, entry); !written)
        return written;
    if (list->text() != before) {
        if (auto written = write_whole(*list_file, list->text()); !written) {
            if (!entry_existed)
                (void)platform::remove_file(platform::tree_path_of(*entry_file));
            return written;
        }
    }
    platform::refresh_desktop_database(entry_file->parent_path());
    return {};
}

std::expected<void, std::string> DesktopSchemeHandlers::give_back(std::vector<platform::SchemeReturn> const& returns)
{
    auto const list_file = user_list_file();
    auto const entry_file = own_entry_file();
    if (!list_file || !entry_file)
        return std::unexpected(std::string("Vask couldn't find your home folder, where the desktop keeps its settings."));
    auto list = read_user_list(*list_file);
    if (!list)
        return std::unexpected(list.error());
    auto const before = list->text();
    // Each turn starts from the list as the one before left it, and nothing is written until all
    // are done.
    for (auto const& given : returns) {
        auto const type = scheme_type(given.scheme);
        // Where dropping this program's line already brings the earlier handler back (another list
        // names it), the line goes; else the earlier handler takes the line's place.
        auto without = *list;
        without.remove_default(type);
        // Say the earlier handler was browser.desktop. If the lists give browser.desktop without
        // the line, the line is dropped; if they give another handler or none, the line is set to
        // browser.desktop. With no earlier handler the line is simply dropped.
        if (given.handler && resolve(type, *list_file, &without) != given.handler)
            list->set_default(type, *given.handler);
        else
            *list = std::move(without);
    }
    if (list->text() != before) {
        // Returning here leaves the entry in place, so lines that still name it go on working.
        if (auto written = write_whole(*list_file, list->text()); !written)
            return written;
    }
    // The schemes are back either way; an entry that cannot be removed is not worth a failure.
    (void)platform::remove_file(platform::tree_path_of(*entry_file));
    platform::refresh_desktop_database(entry_file->parent_path());
    return {};
}

platform::SchemeHandlers& user_scheme_handlers()
{
    // Built at the first call and kept until the process ends. When the executable can't be found
    // its path is empty: `take` then refuses, while `default_handler` and `give_back` still work.
    static DesktopSchemeHandlers handlers(platform::process_environment(), platform::own_executable().value_or(""));
    return handlers;
}

} // namespace client
