/*
 * Finds abandoned temporaries and working folders by the shape of their names and has them
 * removed. The tests here judge the name alone. They go to platform::remove_unheld_entries as a
 * filter, with the kind of entry wanted, so a matching name that a process still holds stays.
 */
#include "core/leftovers.h"

#include "platform/process_list.h"

namespace core {

namespace {

bool all_digits(std::string_view text)
{
    // Without the first test an empty text would pass, and so would a name such as "perf.-.tmp".
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// "<pid>-<n>", both decimal.
bool is_owner_and_number(std::string_view text)
{
    auto const dash = text.find('-');
    return dash != std::string_view::npos && all_digits(text.substr(0, dash)) && all_digits(text.substr(dash + 1));
}

} // namespace

bool is_temporary_name(std::string_view name)
{
    // "perf.812-3.tmp" loses its suffix, and what follows the last remaining dot, "812-3", must be
    // the owner and number.
    if (name.ends_with(".tmp."))
        name.remove_suffix(5);
    else if (name.ends_with(".tmp"))
        name.remove_suffix(4);
    else
        return false;
    auto const dot = name.rfind('.');
    return dot != std::string_view::npos && dot != 0 && is_owner_and_number(name.substr(dot + 1));
}

void remove_left_temporaries(platform::TreePath const& folder)
{
    platform::remove_unheld_entries(folder, platform::EntryKind::File, is_temporary_name);
}

void remove_left_temporaries_of(platform::TreePath const& target)
{
    auto const stem = target.relative.stem().string() + ".";
    platform::remove_unheld_entries(target.parent(), platform::EntryKind::File, [&stem](std::string_view name) {
        if (!name.starts_with(stem) || !name.ends_with(".tmp"))
            return false;
        // For "perf.json" the stem is "perf.", so "perf.812-3.tmp" leaves "812-3". In "perf.tmp"
        // one dot serves both tests and the length wraps round; substr then gives "tmp", which is
        // refused.
        return is_owner_and_number(name.substr(stem.size(), name.size() - stem.size() - 4));
    });
}

namespace {

// Deep enough for any client's tree, and a bound on what a hostile one costs.
constexpr int MAX_DEPTH = 64;

void remove_below(platform::TreePath const& folder, int depth)
{
    remove_left_temporaries(folder);
    auto entries = platform::list_tree_folder(folder);
    // A folder at the limit is still cleaned itself; only those below it are left. One that can't
    // be listed ends just its own branch.
    if (!entries || depth >= MAX_DEPTH)
        return;
    for (auto const& entry : *entries) {
        if (entry.kind == platform::EntryKind::Folder)
            remove_below(folder.child(entry.name), depth + 1);
    }
}

} // namespace

void remove_left_temporaries_below(platform::TreePath const& folder)
{
    remove_below(folder, 0);
}

platform::NameSource own_folder_names(std::string_view prefix, std::string_view stamp)
{
    return [base = std::string(prefix) + std::string(stamp) + "-" + std::to_string(platform::current_process_id()), tries = 0]() mutable {
        // The first call gives the bare name, later ones add "-1", "-2" and so on.
        auto const n = tries++;
        return n == 0 ? base : base + "-" + std::to_string(n);
    };
}

bool is_own_folder_name(std::string_view name, std::string_view prefix)
{
    if (!name.starts_with(prefix))
        return false;
    name.remove_prefix(prefix.size());
    // "<stamp>-<pid>", or "<stamp>-<pid>-<n>".
    auto const dash = name.find('-');
    if (dash == std::string_view::npos || !all_digits(name.substr(0, dash)))
        return false;
    auto const rest = name.substr(dash + 1);
    return all_digits(rest) || is_owner_and_number(rest);
}

void remove_left_folders(platform::TreePath const& folder, std::string_view prefix)
{
    platform::remove_unheld_entries(
        folder, platform::EntryKind::Folder, [prefix](std::string_view name) { return is_own_folder_name(name, prefix); });
}

} // namespace core
