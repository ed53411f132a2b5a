#include "core/unfinished_changes.h"

#include "core/data_folder.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

namespace core {

namespace {

std::mutex noted_mutex;
// By the data folder and the working folder's name there: a test, or a player who points APPDATA
// elsewhere, never sees the changes of another data folder.
std::map<std::pair<std::string, std::string>, std::string> noted;

} // namespace

void note_unfinished_change(platform::TreePath const& folder, std::optional<std::string> const& problem)
{
    std::pair key { folder.root.string(), folder.relative.string() };
    std::lock_guard lock(noted_mutex);
    if (problem)
        noted[std::move(key)] = *problem;
    else
        noted.erase(key);
}

std::vector<std::string> unfinished_change_problems()
{
    auto const data = data_file("");
    std::vector<std::pair<std::string, std::string>> found;
    {
        std::lock_guard lock(noted_mutex);
        for (auto const& [key, problem] : noted) {
            if (key.first == data.root.string())
                found.emplace_back(key.second, problem);
        }
    }
    // A folder another copy of the program has finished since is gone.
    std::vector<std::string> problems;
    for (auto& [name, problem] : found) {
        if (platform::entry_kind(data.child(name)) == platform::EntryKind::Folder)
            problems.push_back(std::move(problem));
    }
    return problems;
}

std::expected<void, std::string> check_no_change_waits(
    std::string_view action, std::span<char const* const> entries, Mover mover)
{
    for (auto const& change : finish_unfinished_changes(std::move(mover))) {
        bool const holds = !change.reaches
            || std::ranges::any_of(entries, [&](char const* entry) { return change.reaches->contains(entry); });
        if (holds)
            return std::unexpected(change.problem + " Until then, Vask can't " + std::string(action) + ".");
    }
    return {};
}

} // namespace core
