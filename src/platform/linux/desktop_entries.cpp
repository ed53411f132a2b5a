/*
 * Builds a set of lower-case program names from the desktop entries under an ordered list of
 * folders. Each accepted file is parsed into an Entry, and add_names takes names from its Exec,
 * TryExec and StartupWMClass values. The order of the folders matters, because the first file with
 * a given id settles that id for the folders after it. Both DesktopEntries classes use the same
 * walk, one over folders fixed at construction, the other over folders worked out from the
 * environment at each call. Nothing is cached, so a later call sees entries installed since.
 */
#include "platform/desktop_entries.h"

#include "platform/ascii.h"
#include "platform/environment.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string_view>

// Desktop entries as the freedesktop.org menus read them: the [Desktop Entry] group of every
// "*.desktop" file below an "applications" folder, named by its path there ("wine/Programs/x.desktop"
// is "wine-Programs-x.desktop").
namespace platform {

namespace {

// Entries are a few kilobytes; anything larger is not one.
constexpr std::size_t MAX_ENTRY_BYTES = 256 * 1024;
// Files up to eight folders below the start are still seen; folders at that depth are not entered.
constexpr int MAX_DEPTH = 8;

struct Entry {
    std::string type;
    bool hidden = false;
    std::string exec;
    std::string try_exec;
    std::string window_class;
};

// A string value's escapes: \s \n \t \r \\.
std::string unescape_value(std::string_view value)
{
    // An Exec value is unescaped twice, here and then by the quoting rules in exec_arguments:
    // "C:\\\\x.exe" in the file becomes "C:\\x.exe" here and C:\x.exe there. A lone backslash at
    // the end stays, and an unknown escape gives its character without the backslash.
    std::string text;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] != '\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        char const next = value[++i];
        text += next == 's' ? ' ' : next == 'n' ? '\n' : next == 't' ? '\t' : next == 'r' ? '\r' : next;
    }
    return text;
}

std::string_view trim(std::string_view text)
{
    auto const first = text.find_first_not_of(" \t");
    if (first == std::string_view::npos)
        return {};
    return text.substr(first, text.find_last_not_of(" \t") - first + 1);
}

// Lines without an equals sign are skipped, not refused. A repeated key replaces the earlier
// value, but hidden is only ever switched on, so one "true" from NoDisplay or Hidden is enough.
Entry parse_entry(std::string_view text)
{
    Entry entry;
    bool in_group = false;
    while (!text.empty()) {
        auto const end = text.find('\n');
        auto line = trim(text.substr(0, end));
        text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        if (line.empty() || line.front() == '#')
            continue;
        // Other groups, such as those for desktop actions, can carry an Exec of their own, which
        // must not replace the entry's.
        if (line.front() == '[') {
            in_group = line == "[Desktop Entry]";
            continue;
        }
        auto const equals = line.find('=');
        if (!in_group || equals == std::string_view::npos)
            continue;
        auto const key = trim(line.substr(0, equals));
        auto const value = unescape_value(trim(line.substr(equals + 1)));
        if (key == "Type")
            entry.type = value;
        else if ((key == "NoDisplay" || key == "Hidden") && value == "true")
            entry.hidden = true;
        else if (key == "Exec")
            entry.exec = value;
        else if (key == "TryExec")
            entry.try_exec = value;
        else if (key == "StartupWMClass")
            entry.window_class = value;
    }
    return entry;
}

// The arguments of an Exec line: separated by spaces, a double-quoted argument taking \" \` \$
// and \\ as escapes.
std::vector<std::string> exec_arguments(std::string_view line)
{
    std::vector<std::string> arguments;
    // Unset means between arguments, which keeps an empty quoted argument apart from none at all.
    // An opening quote always finds or makes a value, so the quoted branch may dereference it.
    std::optional<std::string> current;
    bool quoted = false;
    for (std::size_t i = 0; i < line.size(); ++i) {
        char const c = line[i];
        if (quoted) {
            if (c == '\\' && i + 1 < line.size())
                *current += line[++i];
            else if (c == '"')
                quoted = false;
            else
                *current += c;
        } else if (c == ' ' || c == '\t') {
            if (current)
                arguments.push_back(std::move(*current));
            // A moved-from optional still holds a value; without the reset the next space would
            // add an empty argument.
            current.reset();
        } else {
            if (!current)
                current.emplace();
            if (c == '"')
                quoted = true;
            else
                *current += c;
        }
    }
    if (current)
        arguments.push_back(std::move(*current));
    return arguments;
}

// Splits at both kinds of slash, since Wine entries may give Windows paths. A path ending in a
// slash gives an empty name, which add_names and started_program drop.
std::string last_component(std::string_view path)
{
    auto const slash = path.find_last_of("/\\");
    return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

bool is_one_of(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::find(names.begin(), names.end(), name) != names.end();
}

// The program an Exec line starts, as its process names itself: past "env" and its settings, and
// for Wine the Windows program it is given. A shell starting a command line names no program of
// its own (its name would stand for every shell of the user).
std::optional<std::string> started_program(std::string_view exec)
{
    // For example, env WINEPREFIX=/w wine start /unix /g/Game.exe: "env" and the setting are
    // passed over, "wine" moves on to "start", "/unix" has no second slash and is skipped as an
    // option, "/g/Game.exe" has one and ends the loop, so the result is "Game.exe".
    auto const arguments = exec_arguments(exec);
    std::size_t i = 0;
    if (i < arguments.size() && last_component(arguments[i]) == "env") {
        ++i;
        while (i < arguments.size() && (arguments[i].find('=') != std::string::npos || arguments[i].starts_with('-')))
            ++i;
    }
    // A field code such as %f is filled in at launch, so it names no program.
    if (i >= arguments.size() || arguments[i].starts_with('%'))
        return std::nullopt;
    auto program = last_component(arguments[i]);
    if (is_one_of(program, { "sh", "bash", "dash", "zsh", "ksh", "fish" }))
        return std::nullopt;
    if (is_one_of(program, { "wine", "wine64", "wine-stable", "wine64-stable", "wine-development", "wine-staging" })) {
        ++i;
        // "start" takes options such as /unix and /wait; a Unix path has a second slash.
        auto const start_option = [](std::string const& argument) {
            return argument.starts_with('/') && argument.find_first_of("/\\", 1) == std::string::npos;
        };
        if (i < arguments.size() && equal_ignoring_ascii_case(arguments[i], "start"))
            for (++i; i < arguments.size() && start_option(arguments[i]);)
                ++i;
        if (i >= arguments.size() || arguments[i].starts_with('%'))
            return std::nullopt;
        program = last_component(arguments[i]);
        // A shortcut names no process; Wine's entries say the program in their window class.
        if (lower_ascii(program).ends_with(".lnk"))
            return std::nullopt;
    }
    return program.empty() ? std::nullopt : std::optional(program);
}

// Names are stored in lower case, so lookups must use lower case too. An Exec that yields no
// program does not discard the entry: TryExec and the window class still count.
void add_names(Entry const& entry, std::set<std::string>& names)
{
    if (entry.type != "Application" || entry.hidden)
        return;
    auto add = [&](std::string const& name) {
        if (!name.empty())
            names.insert(lower_ascii(name));
    };
    if (auto program = started_program(entry.exec))
        add(*program);
    add(last_component(entry.try_exec));
    add(entry.window_class);
}

class FolderEntries final : public DesktopEntries {
public:
    explicit FolderEntries(std::vector<std::filesystem::path> folders)
        : m_folders(std::move(folders))
    { }

    std::set<std::string> program_names() const override { return names_in(m_folders); }

    static std::set<std::string> names_in(std::vector<std::filesystem::path> const& folders)
    {
        std::set<std::string> names;
        std::set<std::string> seen_ids;
        for (auto const& folder : folders) {
            std::error_code error;
            // With the error code, a folder that is missing or cannot be opened is passed over
            // without an exception, and the names found so far are kept.
            std::filesystem::recursive_directory_iterator walk(
                folder, std::filesystem::directory_options::skip_permission_denied, error);
            for (; !error && walk != std::filesystem::recursive_directory_iterator(); walk.increment(error)) {
                if (walk.depth() >= MAX_DEPTH)
                    walk.disable_recursion_pending();
                auto const& path = walk->path();
                if (path.extension() != ".desktop" || !walk->is_regular_file(error))
                    continue;
                auto id = path.lexically_relative(folder).generic_string();
                std::replace(id.begin(), id.end(), '/', '-');
                // The id is claimed before the file is read, so a hidden entry in an earlier
                // folder also suppresses its namesake in later ones.
                if (!seen_ids.insert(id).second)
                    continue;
                if (auto text = read_regular_file(path, MAX_ENTRY_BYTES))
                    add_names(parse_entry(*text), names);
            }
        }
        return names;
    }

private:
    std::vector<std::filesystem::path> m_folders;
};

// The user's own folder comes first so that its entries win over the system's. A variable that is
// set but empty counts as unset.
std::vector<std::filesystem::path> system_folders()
{
    auto const& environment = process_environment();
    std::vector<std::filesystem::path> folders;
    if (auto home = environment.get("XDG_DATA_HOME"); home && !home->empty())
        folders.push_back(std::filesystem::path(*home) / "applications");
    else if (auto user_home = environment.get("HOME"); user_home && !user_home->empty())
        folders.push_back(std::filesystem::path(*user_home) / ".local/share/applications");
    std::string dirs = environment.get("XDG_DATA_DIRS").value_or("");
    if (dirs.empty())
        dirs = "/usr/local/share:/usr/share";
    for (std::size_t start = 0; start <= dirs.size();) {
        // Clamping npos to the length ends the loop after the last part; npos + 1 would wrap to 0
        // and start over. With "/a::/b" the parts are 0 to 2, an empty one at 3 that is skipped,
        // and 4 to 6.
        auto const end = std::min(dirs.find(':', start), dirs.size());
        if (end > start)
            folders.push_back(std::filesystem::path(dirs.substr(start, end - start)) / "applications");
        start = end + 1;
    }
    return folders;
}

class SystemEntries final : public DesktopEntries {
public:
    std::set<std::string> program_names() const override { return FolderEntries::names_in(system_folders()); }
};

} // namespace

DesktopEntries const& system_desktop_entries()
{
    static SystemEntries const entries;
    return entries;
}

// The folders are walked as given, earlier ones taking precedence, with no "applications"
// appended.
std::unique_ptr<DesktopEntries> desktop_entries_in(std::vector<std::filesystem::path> folders)
{
    return std::make_unique<FolderEntries>(std::move(folders));
}

} // namespace platform
