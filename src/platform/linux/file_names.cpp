/*
 * Finds the entries on disk that a client's path means when its letters may differ in ASCII case.
 * Each component is looked up in the folder found for the one before it.
 */
#include "platform/file_names.h"
#include "platform/ascii.h"
#include "platform/known_folders.h"

#include <optional>
#include <string>
#include <system_error>

namespace platform {

namespace {

std::filesystem::path find_entry(std::filesystem::path const& folder, std::string const& name)
{
    std::error_code error;
    // An exact match wins. The link itself is examined, so a dangling link counts as present.
    if (std::filesystem::exists(std::filesystem::symlink_status(folder / name, error)))
        return folder / name;
    std::optional<std::string> best;
    std::filesystem::directory_iterator entries(folder.empty() ? "." : folder, error);
    for (; !error && entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        std::string const candidate = entries->path().filename().string();
        // The smallest name in byte order wins, whatever order the folder is read in: for
        // "readme", "README" beats "Readme".
        if (equal_ignoring_ascii_case(candidate, name) && (!best || candidate < *best))
            best = candidate;
    }
    // Without a match the name stays as given, so a path to something not yet created can be
    // built.
    return folder / (best ? *best : name);
}

} // namespace

std::filesystem::path join_client_path(std::filesystem::path base, std::string_view relative)
{
    for (auto const& name : windows_path_components(relative))
        base = find_entry(base, name);
    return base;
}

} // namespace platform
