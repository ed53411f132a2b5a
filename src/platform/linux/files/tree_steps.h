#pragma once

#include "platform/folder_tree.h"
#include "platform/linux/files/descriptor.h"

#include <expected>
#include <filesystem>
#include <string>
#include <system_error>

// The steps every file job below a root shares: each opens the next folder relative to the one
// before, never through a link.
namespace platform::detail {

[[nodiscard]] inline std::error_code error_of(std::errc code)
{
    return std::make_error_code(code);
}

using Opened = std::expected<Descriptor, std::error_code>;

[[nodiscard]] std::error_code step_error(int folder, std::string const& name);

enum class Create { No, Yes };

[[nodiscard]] Opened open_folder(TreePath const& place, Create create);

// The folder an entry is in, opened, and the entry's name in it.
struct Parent {
    Descriptor folder;
    std::string name;
};

[[nodiscard]] std::expected<Parent, std::error_code> open_parent(TreePath const& place);

// Holds an entry just made under a new name against sweeps (tree_holding.cpp).
[[nodiscard]] std::expected<void, std::error_code> hold_new(int fd);

// A rename that never replaces anything (tree_moving.cpp).
[[nodiscard]] std::expected<void, std::error_code> rename_to_free_name(
    int from_folder, char const* from, int to_folder, char const* to);

} // namespace platform::detail
