#include "platform/desktop_entries.h"

#include "platform/ascii.h"
#include "platform/environment.h"
#include "platform/linux/desktop/desktop_reader.h"

#include <algorithm>
#include <optional>
#include <string_view>

// The programs of the application menu, from its entries as the desktop reads them
// (desktop_reader.h).
namespace platform {

namespace {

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
// for Wine the Windows program it is given.
std::optional<std::string> started_program(std::vector<std::string> const& arguments)
{
    std::size_t i = 0;
    if (i < arguments.size() && last_component(arguments[i]) == "env") {
        ++i;
        while (i < arguments.size() && (arguments[i].find('=') != std::string::npos || arguments[i].starts_with('-')))
            ++i;
    }
    if (i >= arguments.size() || arguments[i].starts_with('%'))
        return std::nullopt;
    auto program = last_component(arguments[i]);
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

void add_names(detail::ApplicationEntry const& entry, std::set<std::string>& names)
{
    if (entry.hidden || entry.no_display)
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
        detail::for_each_desktop_entry(folders, [&names](std::string const&, std::filesystem::path const& file) {
            if (auto entry = detail::read_application_entry(file))
                add_names(*entry, names);
        });
        return names;
    }

private:
    std::vector<std::filesystem::path> m_folders;
};

class SystemEntries final : public DesktopEntries {
public:
    std::set<std::string> program_names() const override { return FolderEntries::names_in(detail::applications_folders(process_environment())); }
};

} // namespace

DesktopEntries const& system_desktop_entries()
{
    static SystemEntries const entries;
    return entries;
}

std::unique_ptr<DesktopEntries> desktop_entries_in(std::vector<std::filesystem::path> folders)
{
    return std::make_unique<FolderEntries>(std::move(folders));
}

} // namespace platform
