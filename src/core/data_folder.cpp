#include "core/data_folder.h"

#include "platform/known_folders.h"

namespace core {

std::filesystem::path data_dir()
{
    auto base = platform::known_folder(platform::KnownFolder::AppData);
    auto folder = base ? *base / "Vask" : std::filesystem::path("Vask");
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    return folder;
}

} // namespace core

namespace core {

platform::TreePath data_tree_path(std::filesystem::path const& path)
{
    auto const data = data_dir();
    auto relative = path.lexically_relative(data);
    if (relative.empty() || relative == "." || *relative.begin() == "..")
        return platform::tree_path_of(path);
    return { data, std::move(relative) };
}

} // namespace core
