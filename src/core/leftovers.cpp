#include "core/leftovers.h"

#include "platform/process_list.h"

#include <charconv>
#include <unistd.h>

namespace core {

namespace {

bool all_digits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

std::optional<std::uint32_t> process_id(std::string_view digits)
{
    std::uint32_t pid = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), pid);
    if (!all_digits(digits) || error != std::errc() || end != digits.data() + digits.size() || pid == 0)
        return std::nullopt;
    return pid;
}

bool left_by_gone_process(std::optional<std::uint32_t> owner)
{
    return owner && !platform::process_alive(*owner);
}

} // namespace

std::optional<std::uint32_t> temporary_owner(std::string_view name)
{
    if (name.ends_with(".tmp."))
        name.remove_suffix(5);
    else if (name.ends_with(".tmp"))
        name.remove_suffix(4);
    else
        return std::nullopt;
    auto const dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    auto const numbers = name.substr(dot + 1);
    auto const dash = numbers.find('-');
    if (dash == std::string_view::npos || !all_digits(numbers.substr(dash + 1)))
        return std::nullopt;
    return process_id(numbers.substr(0, dash));
}

bool is_left_temporary(std::string_view name)
{
    return left_by_gone_process(temporary_owner(name));
}

void remove_left_temporaries(platform::TreePath const& folder)
{
    platform::remove_own_entries(folder, platform::EntryKind::File, is_left_temporary);
}

void remove_left_temporaries_of(platform::TreePath const& target)
{
    auto const stem = target.relative.stem().string() + ".";
    platform::remove_own_entries(target.parent(), platform::EntryKind::File, [&stem](std::string_view name) {
        if (!name.starts_with(stem) || !name.ends_with(".tmp"))
            return false;
        auto const numbers = name.substr(stem.size(), name.size() - stem.size() - 4);
        return numbers.find('.') == std::string_view::npos && is_left_temporary(name);
    });
}

void remove_left_temporaries_below(platform::TreePath const& folder)
{
    platform::prune_tree(folder, [](std::filesystem::path const& relative, platform::EntryKind kind) {
        return kind == platform::EntryKind::File && is_left_temporary(relative.filename().string());
    });
}

std::string own_folder_name(std::string_view prefix, std::string_view stamp)
{
    return std::string(prefix) + std::string(stamp) + "-" + std::to_string(::getpid());
}

void remove_left_folders(platform::TreePath const& folder, std::string_view prefix)
{
    platform::remove_own_entries(folder, platform::EntryKind::Folder, [prefix](std::string_view name) {
        if (!name.starts_with(prefix))
            return false;
        name.remove_prefix(prefix.size());
        auto const dash = name.rfind('-');
        if (dash == std::string_view::npos || !all_digits(name.substr(0, dash)))
            return false;
        return left_by_gone_process(process_id(name.substr(dash + 1)));
    });
}

} // namespace core
