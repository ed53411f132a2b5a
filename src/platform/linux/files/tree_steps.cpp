/*
 * Resolves a TreePath to open folder descriptors one component at a time, so folders below the
 * root are reached by openat and not by one joined path. open_folder checks the whole relative
 * place first, opens the root, then lets open_step swap the current descriptor for that of the
 * next folder. open_parent stops one component earlier and hands back the last name unopened, for
 * callers that act on the entry itself. Links are followed in the root path but refused in the
 * components below it.
 */
#include "platform/linux/files/tree_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace detail {

namespace {

// The components of a relative place; anything but plain names is refused.
std::expected<std::vector<std::string>, std::error_code> components_of(std::filesystem::path const& relative)
{
    if (relative.has_root_path())
        return std::unexpected(error_of(std::errc::invalid_argument));
    std::vector<std::string> names;
    for (auto const& part : relative) {
        auto name = part.string();
        if (name.empty())
            continue; // a trailing separator
        if (name == "." || name == "..")
            return std::unexpected(error_of(std::errc::invalid_argument));
        names.push_back(std::move(name));
    }
    return names;
}

Opened open_root(std::filesystem::path const& root)
{
    Descriptor folder(::open(root.empty() ? "." : root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.get() < 0)
        return std::unexpected(last_error());
    return folder;
}

// Opens one folder inside another, making it first if it is missing and create allows it. The
// second openat applies O_NOFOLLOW again, so a link or file that took the name in between is still
// refused.
Opened open_step(int folder, std::string const& name, Create create)
{
    constexpr int FLAGS = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
    int fd = ::openat(folder, name.c_str(), FLAGS);
    if (fd < 0 && errno == ENOENT && create == Create::Yes) {
        // Made by another thread meanwhile is as good as made here.
        if (::mkdirat(folder, name.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(last_error());
        fd = ::openat(folder, name.c_str(), FLAGS);
    }
    if (fd < 0)
        return std::unexpected(step_error(folder, name));
    return Descriptor(fd);
}

} // namespace

// A failed step names a link as a link: O_NOFOLLOW with O_DIRECTORY reports ENOTDIR for one.
std::error_code step_error(int folder, std::string const& name)
{
    // Read before fstatat, which would overwrite errno; callers must likewise call this straight
    // after the failed open.
    auto const error = last_error();
    if (error.value() == ENOTDIR || error.value() == ELOOP) {
        struct stat facts {};
        if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode))
            return std::error_code(ELOOP, std::system_category());
    }
    return error;
}

Opened open_folder(TreePath const& place, Create create)
{
    auto names = components_of(place.relative);
    if (!names)
        return std::unexpected(names.error());
    auto folder = open_root(place.root);
    if (!folder && create == Create::Yes && folder.error().value() == ENOENT) {
        // The root is the program's own folder (or the client's): made as its path says.
        std::error_code error;
        // The error is dropped because opening the root again reports whether it worked.
        std::filesystem::create_directories(place.root, error);
        folder = open_root(place.root);
    }
    if (!folder)
        return folder;
    for (auto const& name : *names) {
        auto next = open_step(folder->get(), name, create);
        if (!next)
            return next;
        folder = std::move(next);
    }
    return folder;
}

// For "a/b/c.txt" this opens "a/b" and returns the name "c.txt"; missing folders are an error
// here, never created.
std::expected<Parent, std::error_code> open_parent(TreePath const& place)
{
    auto names = components_of(place.relative);
    if (!names)
        return std::unexpected(names.error());
    if (names->empty())
        return std::unexpected(error_of(std::errc::invalid_argument));
    auto folder = open_folder({ place.root, place.relative.parent_path() }, Create::No);
    if (!folder)
        return std::unexpected(folder.error());
    return Parent { std::move(*folder), std::move(names->back()) };
}

} // namespace detail

// The whole parent path becomes the root, so links in it are followed: "/x/y/z.txt" gives root
// "/x/y" and relative "z.txt".
TreePath tree_path_of(std::filesystem::path const& path)
{
    return { path.parent_path(), path.filename() };
}

} // namespace platform
