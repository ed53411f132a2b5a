/*
 * Maps a dialog's kind to the folder it was last used in: dialog_kind builds the key, remember
 * stores under it, start looks it up.
 */
#include "shell/dialog_folders.h"

#include <algorithm>
#include <filesystem>

namespace shell {

std::string dialog_kind(bool directory, std::vector<std::string> extensions)
{
    if (directory)
        return "folder";
    for (auto& extension : extensions)
        std::transform(extension.begin(), extension.end(), extension.begin(),
            [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    // Order, case and repeats must not split a kind: {"PNG", "jpg", "png"} gives "files:jpg,png".
    std::sort(extensions.begin(), extensions.end());
    extensions.erase(std::unique(extensions.begin(), extensions.end()), extensions.end());
    std::string kind = "files:";
    for (std::size_t i = 0; i < extensions.size(); ++i)
        kind += (i > 0 ? "," : "") + extensions[i];
    return kind;
}

std::string DialogFolders::start(std::string const& kind) const
{
    auto const last = m_last.find(kind);
    // With an error code, a deleted or unreadable folder falls through to home instead of
    // throwing.
    std::error_code error;
    if (last != m_last.end() && std::filesystem::is_directory(last->second, error))
        return last->second;
    return m_home;
}

void DialogFolders::remember(std::string const& kind, std::string const& chosen)
{
    auto const folder = std::filesystem::path(chosen).parent_path();
    if (!folder.empty())
        m_last[kind] = folder.string();
}

} // namespace shell
