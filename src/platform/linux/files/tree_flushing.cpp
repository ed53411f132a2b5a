/*
 * Flushes folders to the disk with fsync, either one folder on its own or everything below it. The
 * tree walk goes depth first: inner folders are flushed while the listing is gone through, then
 * the folder's own files, and the folder itself last. The first error ends the walk and goes up to
 * the caller, so a failure can leave part of the tree flushed.
 */
#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/tree_steps.h"
#include "platform/parallel_steps.h"

#include <cstddef>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// Deep enough for any real tree, and a bound on the descriptors a hostile one could hold open
// while it is flushed.
constexpr int MAX_SYNC_DEPTH = 64;

std::expected<void, std::error_code> sync_open_tree(int folder, int depth)
{
    auto entries = list_open_folder(folder);
    if (!entries)
        return std::unexpected(entries.error());
    // These point into `entries`, which must stay unchanged until the flushes below are done.
    std::vector<FolderEntry const*> files;
    for (auto const& entry : *entries) {
        if (entry.kind == EntryKind::File) {
            files.push_back(&entry);
        } else if (entry.kind == EntryKind::Folder) {
            // The top is depth 0, so a folder at depth 64 is still flushed, but one found inside
            // it fails the whole call.
            if (depth >= MAX_SYNC_DEPTH)
                return std::unexpected(detail::error_of(std::errc::too_many_symbolic_link_levels));
            Descriptor inner(::openat(folder, entry.name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
            if (inner.get() < 0)
                return std::unexpected(last_error());
            if (auto synced = sync_open_tree(inner.get(), depth + 1); !synced)
                return synced;
        }
    }
    // The files of one folder side by side: the disk takes their flushes together.
    std::vector<std::error_code> failures(files.size());
    for_each_step(files.size(), [&](std::size_t i) {
        // The name may have changed hands since the listing: a link is refused, and a FIFO does
        // not hold the open up.
        Descriptor file(::openat(folder, files[i]->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0 || ::fsync(file.get()) != 0)
            failures[i] = last_error();
    });
    for (auto const& failure : failures) {
        if (failure)
            return std::unexpected(failure);
    }
    // Reached only when everything inside was flushed, so success here speaks for the whole
    // subtree.
    if (::fsync(folder) != 0)
        return std::unexpected(last_error());
    return {};
}

} // namespace

// Flushes the folder's own entries, not the contents of the files in it.
std::expected<void, std::error_code> sync_folder(TreePath const& folder)
{
    auto opened = detail::open_folder(folder, detail::Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    if (::fsync(opened->get()) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> sync_tree(TreePath const& folder)
{
    auto opened = detail::open_folder(folder, detail::Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    return sync_open_tree(opened->get(), 0);
}

} // namespace platform
