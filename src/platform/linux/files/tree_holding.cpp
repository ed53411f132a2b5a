#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/entry_kind.h"
#include "platform/linux/files/tree_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace detail {

// Holds what was just made under a new name. A sweep may have come across the name first: while it
// holds the entry this fails with EEXIST (the sweep removes it), and once it has removed it the entry
// has no name left, which fails the same way. Either way the maker tries its next name. Where the
// file system offers no such locks, nothing is held, and sweeps never remove anything there.
std::expected<void, std::error_code> hold_new(int fd)
{
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        if (errno == EWOULDBLOCK)
            return std::unexpected(error_of(std::errc::file_exists));
        return {};
    }
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return std::unexpected(last_error());
    if (facts.st_nlink == 0)
        return std::unexpected(error_of(std::errc::file_exists));
    return {};
}

} // namespace detail

namespace {

// Holds an entry that exists already, when no process holds it. The entry must still be the one
// at `name` once held, and be the current user's.
bool hold_existing(int folder, char const* name, int fd)
{
    struct stat held {}, named {};
    if (::fstat(fd, &held) != 0 || held.st_uid != ::geteuid() || held.st_nlink == 0)
        return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0)
        return false;
    return ::fstatat(folder, name, &named, AT_SYMLINK_NOFOLLOW) == 0 && named.st_dev == held.st_dev
        && named.st_ino == held.st_ino;
}

// Opens an entry for holding it, without following a link and without waiting.
Descriptor open_for_hold(int folder, char const* name, EntryKind kind)
{
    int const flags = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | (kind == EntryKind::Folder ? O_DIRECTORY : 0);
    return Descriptor(::openat(folder, name, flags));
}

} // namespace

HeldFolder::HeldFolder(int fd, TreePath place)
    : m_fd(fd)
    , m_place(std::move(place))
{ }

HeldFolder::HeldFolder(HeldFolder&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
    , m_place(std::move(other.m_place))
{ }

HeldFolder& HeldFolder::operator=(HeldFolder&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
        m_place = std::move(other.m_place);
    }
    return *this;
}

HeldFolder::~HeldFolder()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::optional<HeldFolder> hold_if_unheld(TreePath const& folder)
{
    auto parent = detail::open_parent(folder);
    if (!parent)
        return std::nullopt;
    auto held = open_for_hold(parent->folder.get(), parent->name.c_str(), EntryKind::Folder);
    if (held.get() < 0 || !hold_existing(parent->folder.get(), parent->name.c_str(), held.get()))
        return std::nullopt;
    return HeldFolder(held.release(), folder);
}

bool remove_if_unheld(TreePath const& place, EntryKind kind)
{
    if (kind != EntryKind::File && kind != EntryKind::Folder)
        return false;
    auto parent = detail::open_parent(place);
    if (!parent)
        return false;
    int const folder = parent->folder.get();
    char const* name = parent->name.c_str();
    auto held = open_for_hold(folder, name, kind);
    if (held.get() < 0 || !hold_existing(folder, name, held.get()))
        return false;
    struct stat facts {};
    if (::fstat(held.get(), &facts) != 0 || entry_kind_of(facts.st_mode) != kind)
        return false;
    // Removed while held, so that a maker that meets the name meanwhile passes it by.
    if (kind == EntryKind::Folder)
        return remove_tree(place).has_value();
    return ::unlinkat(folder, name, 0) == 0;
}

void remove_unheld_entries(TreePath const& folder, EntryKind kind, NamePicker const& picked)
{
    auto entries = list_tree_folder(folder);
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        if (entry.kind == kind && picked(entry.name))
            (void)remove_if_unheld(folder.child(entry.name), kind);
    }
}

} // namespace platform
