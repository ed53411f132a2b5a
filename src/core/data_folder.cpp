/*
 * Turns paths into a root and a path below it, the form in which the platform's tree calls take
 * them. Moves and removals both pass through data_tree_path first, which compares paths by their
 * text alone, so the path need not exist. Only data_dir, and data_file through it, create the
 * folder.
 */
#include "core/data_folder.h"

#include "platform/known_folders.h"


namespace core {

namespace {

std::filesystem::path data_folder_path()
{
    auto base = platform::known_folder(platform::KnownFolder::AppData);
    // Without a known folder the result is relative, so it depends on the working directory.
    return base ? *base / "Vask" : std::filesystem::path("Vask");
}

} // namespace

std::filesystem::path data_dir()
{
    auto folder = data_folder_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

platform::TreePath data_file(std::string_view name)
{
    return { data_dir(), std::string(name) };
}

platform::TreePath data_tree_path(std::filesystem::path const& path)
{
    auto const data = data_folder_path();
    auto relative = path.lexically_relative(data);
    // With the data folder at /d/Vask, /d/Vask/a/b gives "a/b" and passes; the folder itself gives
    // "." and /d/x gives "../x", so both are split elsewhere. An empty result means the two paths
    // have no common base, as with a relative and an absolute one.
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return platform::tree_path_of(path);
    return { data, std::move(relative) };
}

std::expected<void, std::error_code> move_in_data_folder(std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto const source = data_tree_path(from);
    auto const target = data_tree_path(to);
    // Moves are the data folder's own: anything else is no move of this program's.
    if (source.root != target.root)
        return std::unexpected(std::make_error_code(std::errc::cross_device_link));
    return platform::rename_in_tree(source.root, source.relative, target.relative);
}

void remove_from_data_folder(std::filesystem::path const& path)
{
    (void)platform::remove_tree(data_tree_path(path));
}

} // namespace core
