#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/tree_steps.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace detail {

// A rename that never replaces anything. Where the file system cannot promise that (some network
// ones), the name is looked at first, which leaves only a moment for another to take it.
std::expected<void, std::error_code> rename_to_free_name(
    int from_folder, char const* from, int to_folder, char const* to)
{
    if (::renameat2(from_folder, from, to_folder, to, RENAME_NOREPLACE) == 0)
        return {};
    if (errno != EINVAL && errno != ENOSYS)
        return std::unexpected(last_error());
    struct stat facts {};
    if (::fstatat(to_folder, to, &facts, AT_SYMLINK_NOFOLLOW) == 0)
        return std::unexpected(error_of(std::errc::file_exists));
    if (::renameat(from_folder, from, to_folder, to) != 0)
        return std::unexpected(last_error());
    return {};
}

} // namespace detail

namespace {

// The folders of both ends of a move within one root, each with the name in it.
std::expected<std::pair<detail::Parent, detail::Parent>, std::error_code> open_ends(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto source = detail::open_parent({ root, from });
    if (!source)
        return std::unexpected(source.error());
    auto target = detail::open_parent({ root, to });
    if (!target)
        return std::unexpected(target.error());
    return std::pair { std::move(*source), std::move(*target) };
}

} // namespace

std::expected<void, std::error_code> rename_in_tree(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to,
    SyncFolder sync)
{
    auto ends = open_ends(root, from, to);
    if (!ends)
        return std::unexpected(ends.error());
    auto const& [source, target] = *ends;
    if (::renameat(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str()) != 0)
        return std::unexpected(last_error());
    // Best effort: the move has happened; a flush that fails changes nothing the caller can undo.
    if (sync == SyncFolder::Yes)
        ::fsync(target.folder.get());
    return {};
}

std::expected<void, std::error_code> move_to_free_name(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto ends = open_ends(root, from, to);
    if (!ends)
        return std::unexpected(ends.error());
    auto const& [source, target] = *ends;
    return detail::rename_to_free_name(
        source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str());
}

} // namespace platform
