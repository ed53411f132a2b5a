#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/tree_steps.h"

#include <cerrno>
#include <cstddef>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

// A folder on the way down a tree being pruned: which folder it is, its name, and its listing.
struct PruneLevel {
    dev_t device;
    ino_t number;
    std::string name;
    std::vector<FolderEntry> entries;
    std::size_t next = 0;
};

// The entry's place below the top, for a rule that asks.
std::filesystem::path relative_of(std::vector<PruneLevel> const& levels, std::string const& name)
{
    std::string relative;
    for (std::size_t i = 1; i < levels.size(); ++i)
        relative += levels[i].name + "/";
    return relative + name;
}

// Goes down `top` entry by entry at any depth, removing what `remove` chooses, or everything when
// there is no rule. Only `top` and the folder being worked in are open: the way back up goes
// through a folder's "..", taken only once it is known to be the folder the walk came down from,
// so a tree deeper than the descriptors a process may hold is pruned whole, and one moved
// elsewhere meanwhile is left where it went.
void prune_open(int top, RemoveIf const* remove)
{
    struct stat facts {};
    auto listing = list_open_folder(top);
    if (!listing || ::fstat(top, &facts) != 0)
        return;
    std::vector<PruneLevel> levels;
    levels.push_back({ facts.st_dev, facts.st_ino, {}, std::move(*listing) });
    auto const removes = [&](std::string const& name, EntryKind kind) {
        return !remove || (*remove)(relative_of(levels, name), kind);
    };
    Descriptor current;
    while (true) {
        int const folder = levels.size() == 1 ? top : current.get();
        auto& level = levels.back();
        if (level.next < level.entries.size()) {
            auto const entry = level.entries[level.next++];
            char const* name = entry.name.c_str();
            if (entry.kind != EntryKind::Folder) {
                if (removes(entry.name, entry.kind))
                    ::unlinkat(folder, name, 0);
                continue;
            }
            Descriptor inner(::openat(folder, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            struct stat inner_facts {};
            std::optional<std::vector<FolderEntry>> inner_listing;
            if (inner.get() >= 0 && ::fstat(inner.get(), &inner_facts) == 0) {
                if (auto listed = list_open_folder(inner.get()))
                    inner_listing = std::move(*listed);
            }
            if (inner_listing) {
                levels.push_back({ inner_facts.st_dev, inner_facts.st_ino, entry.name, std::move(*inner_listing) });
                current = std::move(inner);
            } else if (removes(entry.name, EntryKind::Folder)) {
                // One that cannot be entered is offered all the same: it goes when it is empty.
                ::unlinkat(folder, name, AT_REMOVEDIR);
            }
            continue;
        }
        // Every entry of this folder is done: back in its parent, the folder itself is offered.
        auto const finished = std::move(level.name);
        levels.pop_back();
        if (levels.empty())
            return;
        if (levels.size() == 1) {
            current = Descriptor();
        } else {
            Descriptor up(::openat(current.get(), "..", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
            struct stat up_facts {};
            if (up.get() < 0 || ::fstat(up.get(), &up_facts) != 0 || up_facts.st_dev != levels.back().device
                || up_facts.st_ino != levels.back().number)
                return;
            current = std::move(up);
        }
        if (removes(finished, EntryKind::Folder))
            ::unlinkat(levels.size() == 1 ? top : current.get(), finished.c_str(), AT_REMOVEDIR);
    }
}

} // namespace

std::expected<void, std::error_code> remove_file(TreePath const& file)
{
    auto parent = detail::open_parent(file);
    if (!parent)
        return std::unexpected(parent.error());
    if (::unlinkat(parent->folder.get(), parent->name.c_str(), 0) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> remove_empty_folder(TreePath const& folder)
{
    auto parent = detail::open_parent(folder);
    if (!parent)
        return std::unexpected(parent.error());
    if (::unlinkat(parent->folder.get(), parent->name.c_str(), AT_REMOVEDIR) != 0)
        return std::unexpected(last_error());
    return {};
}

void prune_tree(TreePath const& folder, RemoveIf const& remove)
{
    auto opened = detail::open_folder(folder, detail::Create::No);
    if (opened)
        prune_open(opened->get(), &remove);
}

std::expected<void, std::error_code> remove_tree(TreePath const& folder)
{
    auto parent = detail::open_parent(folder);
    if (!parent)
        return parent.error() == std::errc::no_such_file_or_directory ? std::expected<void, std::error_code> {}
                                                                      : std::unexpected(parent.error());
    int const at = parent->folder.get();
    char const* name = parent->name.c_str();
    struct stat facts {};
    if (::fstatat(at, name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT ? std::expected<void, std::error_code> {} : std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode)) {
        Descriptor inner(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (inner.get() >= 0)
            prune_open(inner.get(), nullptr);
    }
    if (::unlinkat(at, name, S_ISDIR(facts.st_mode) ? AT_REMOVEDIR : 0) != 0 && errno != ENOENT)
        return std::unexpected(last_error());
    return {};
}

} // namespace platform
