#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/entry_kind.h"
#include "platform/parallel_steps.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <dirent.h>
#include <fcntl.h>
#include <optional>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {

namespace {

std::error_code error_of(std::errc code)
{
    return std::make_error_code(code);
}

using Opened = std::expected<Descriptor, std::error_code>;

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

// A failed step names a link as a link: O_NOFOLLOW with O_DIRECTORY reports ENOTDIR for one.
std::error_code step_error(int folder, std::string const& name)
{
    auto const error = last_error();
    if (error.value() == ENOTDIR || error.value() == ELOOP) {
        struct stat facts {};
        if (::fstatat(folder, name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(facts.st_mode))
            return std::error_code(ELOOP, std::system_category());
    }
    return error;
}

enum class Create { No, Yes };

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

Opened open_folder(TreePath const& place, Create create)
{
    auto names = components_of(place.relative);
    if (!names)
        return std::unexpected(names.error());
    auto folder = open_root(place.root);
    if (!folder && create == Create::Yes && folder.error().value() == ENOENT) {
        // The root is the program's own folder (or the client's): made as its path says.
        std::error_code error;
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

struct Parent {
    Descriptor folder;
    std::string name;
};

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

// The size of an open regular file; anything else is refused.
std::expected<void, std::error_code> require_regular(int fd)
{
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode))
        return std::unexpected(error_of(std::errc::is_a_directory));
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(not_a_regular_file());
    return {};
}

std::expected<void, std::error_code> copy_bytes(int from, int to)
{
    // The kernel copies within itself (and may share blocks) where it can; otherwise plain reads
    // and writes do the same job.
    while (true) {
        ssize_t const copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        if (errno == EXDEV || errno == ENOSYS || errno == EINVAL || errno == EOPNOTSUPP)
            break;
        return std::unexpected(last_error());
    }
    char buffer[1 << 16];
    while (true) {
        ssize_t const got = ::read(from, buffer, sizeof buffer);
        if (got == 0)
            return {};
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (auto written = write_all(to, std::string_view(buffer, static_cast<std::size_t>(got))); !written)
            return written;
    }
}

// A regular file below the root, opened for reading without waiting: a FIFO or a device would
// otherwise hold the reader up for good.
Opened open_regular(TreePath const& place)
{
    auto parent = open_parent(place);
    if (!parent)
        return std::unexpected(parent.error());
    Descriptor file(::openat(parent->folder.get(), parent->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return std::unexpected(step_error(parent->folder.get(), parent->name));
    if (auto regular = require_regular(file.get()); !regular)
        return std::unexpected(regular.error());
    return file;
}

// Fills `buffer` as far as the file goes; the count read, or -1.
ssize_t read_up_to(int fd, char* buffer, std::size_t size)
{
    std::size_t filled = 0;
    while (filled < size) {
        ssize_t const got = ::read(fd, buffer + filled, size - filled);
        if (got == 0)
            break;
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<ssize_t>(filled);
}

// A file made under a name nothing had, or the reason it could not be made.
Opened create_exclusive(int folder, char const* name, unsigned mode)
{
    Descriptor file(::openat(folder, name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (file.get() < 0)
        return std::unexpected(last_error());
    return file;
}

// Lets `fill` write the new file `fd`, named `name` in `folder`, and flushes it when asked; a file
// that was not finished is removed, which is safe because its maker is the caller.
std::expected<void, std::error_code> fill_new(
    int folder, char const* name, int fd, NewFile options, FillFile const& fill)
{
    auto failed = [&](std::error_code error) -> std::expected<void, std::error_code> {
        ::unlinkat(folder, name, 0);
        return std::unexpected(error);
    };
    if (auto filled = fill(fd); !filled)
        return failed(filled.error());
    if (options.durability == Durability::Synced && ::fsync(fd) != 0)
        return failed(last_error());
    return {};
}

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

constexpr int MAX_NAME_TRIES = 1000;

// Deep enough for any real tree, and a bound on the descriptors a hostile one could hold open
// while it is flushed.
constexpr int MAX_SYNC_DEPTH = 64;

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

TreePath tree_path_of(std::filesystem::path const& path)
{
    return { path.parent_path(), path.filename() };
}

std::expected<void, std::error_code> create_folder(TreePath const& folder)
{
    auto parent = open_parent(folder);
    if (!parent)
        return std::unexpected(parent.error());
    if (::mkdirat(parent->folder.get(), parent->name.c_str(), 0777) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> create_folders(TreePath const& folder)
{
    auto opened = open_folder(folder, Create::Yes);
    if (!opened)
        return std::unexpected(opened.error());
    return {};
}

std::expected<void, std::error_code> write_new_file(TreePath const& file, std::string_view bytes, NewFile options)
{
    auto parent = open_parent(file);
    if (!parent)
        return std::unexpected(parent.error());
    auto made = create_exclusive(parent->folder.get(), parent->name.c_str(), options.mode);
    if (!made)
        return std::unexpected(made.error());
    return fill_new(parent->folder.get(), parent->name.c_str(), made->get(), options,
        [bytes](int fd) { return write_all(fd, bytes); });
}

std::expected<std::string, std::error_code> read_tree_file(TreePath const& place, std::size_t max_bytes)
{
    auto file = open_regular(place);
    if (!file)
        return std::unexpected(file.error());
    struct stat facts {};
    if (::fstat(file->get(), &facts) != 0)
        return std::unexpected(last_error());
    if (static_cast<std::uint64_t>(facts.st_size) > max_bytes)
        return std::unexpected(error_of(std::errc::file_too_large));
    // The file may grow while it is read: one byte more than allowed tells.
    std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(facts.st_size), max_bytes) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        if (filled == bytes.size()) {
            if (bytes.size() > max_bytes)
                return std::unexpected(error_of(std::errc::file_too_large));
            bytes.resize(std::min(max_bytes + 1, bytes.size() * 2));
        }
        ssize_t const got = read_up_to(file->get(), bytes.data() + filled, bytes.size() - filled);
        if (got < 0)
            return std::unexpected(last_error());
        filled += static_cast<std::size_t>(got);
        if (filled < bytes.size())
            break;
    }
    if (filled > max_bytes)
        return std::unexpected(error_of(std::errc::file_too_large));
    bytes.resize(filled);
    return bytes;
}

FillFile copy_of(TreePath const& source)
{
    return [source](int fd) -> std::expected<void, std::error_code> {
        auto from = open_regular(source);
        if (!from)
            return std::unexpected(from.error());
        return copy_bytes(from->get(), fd);
    };
}

bool same_contents(TreePath const& first, TreePath const& second)
{
    auto a = open_regular(first);
    auto b = open_regular(second);
    struct stat facts_a {}, facts_b {};
    if (!a || !b || ::fstat(a->get(), &facts_a) != 0 || ::fstat(b->get(), &facts_b) != 0
        || facts_a.st_size != facts_b.st_size)
        return false;
    constexpr std::size_t CHUNK = 1 << 16;
    std::vector<char> buffer_a(CHUNK), buffer_b(CHUNK);
    while (true) {
        ssize_t const got_a = read_up_to(a->get(), buffer_a.data(), CHUNK);
        ssize_t const got_b = read_up_to(b->get(), buffer_b.data(), CHUNK);
        if (got_a < 0 || got_a != got_b || !std::equal(buffer_a.begin(), buffer_a.begin() + got_a, buffer_b.begin()))
            return false;
        if (got_a == 0)
            return true;
    }
}

HeldFile::HeldFile(int folder, int file, TreePath place)
    : m_folder(folder)
    , m_file(file)
    , m_place(std::move(place))
{ }

HeldFile::HeldFile(HeldFile&& other) noexcept
    : m_folder(std::exchange(other.m_folder, -1))
    , m_file(std::exchange(other.m_file, -1))
    , m_place(std::move(other.m_place))
{ }

HeldFile& HeldFile::operator=(HeldFile&& other) noexcept
{
    if (this != &other) {
        drop();
        m_folder = std::exchange(other.m_folder, -1);
        m_file = std::exchange(other.m_file, -1);
        m_place = std::move(other.m_place);
    }
    return *this;
}

HeldFile::~HeldFile()
{
    drop();
}

void HeldFile::drop()
{
    // The name is still this file's: while it is held, no sweep removes it, and no one else makes
    // anything under a name that exists.
    if (m_file >= 0)
        ::unlinkat(m_folder, m_place.relative.filename().c_str(), 0);
    for (int* fd : { &m_file, &m_folder }) {
        if (*fd >= 0)
            ::close(*fd);
        *fd = -1;
    }
}

std::expected<void, std::error_code> HeldFile::move_over(TreePath const& target, SyncFolder sync)
{
    if (m_file < 0)
        return std::unexpected(error_of(std::errc::bad_file_descriptor));
    auto to = open_parent(target);
    if (!to)
        return std::unexpected(to.error());
    if (::renameat(m_folder, m_place.relative.filename().c_str(), to->folder.get(), to->name.c_str()) != 0)
        return std::unexpected(last_error());
    // Best effort: the move has happened; a flush that fails changes nothing the caller can undo.
    if (sync == SyncFolder::Yes)
        ::fsync(to->folder.get());
    ::close(std::exchange(m_file, -1));
    ::close(std::exchange(m_folder, -1));
    return {};
}

namespace {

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

} // namespace

std::expected<void, std::error_code> HeldFile::move_to_free_name(TreePath const& target)
{
    if (m_file < 0)
        return std::unexpected(error_of(std::errc::bad_file_descriptor));
    auto to = open_parent(target);
    if (!to)
        return std::unexpected(to.error());
    if (auto moved
        = rename_to_free_name(m_folder, m_place.relative.filename().c_str(), to->folder.get(), to->name.c_str());
        !moved)
        return moved;
    ::close(std::exchange(m_file, -1));
    ::close(std::exchange(m_folder, -1));
    return {};
}

std::expected<HeldFile, std::error_code> stage_beside(
    TreePath const& target, NameSource const& names, FillFile const& fill, NewFile options)
{
    auto parent = open_parent(target);
    if (!parent)
        return std::unexpected(parent.error());
    int const folder = parent->folder.get();
    // What replaces a file of the user's keeps the permissions it had (a player's private list stays
    // private), as far as the caller allows, but its owner can always read it back; set again once
    // made, since the umask narrows what a new file is given. Another user's file says nothing of
    // what this user wants.
    struct stat replaced {};
    std::optional<unsigned> kept;
    if (::fstatat(folder, parent->name.c_str(), &replaced, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(replaced.st_mode)
        && replaced.st_uid == ::geteuid())
        kept = ((replaced.st_mode & 0777) | S_IRUSR) & options.mode;
    // A name that is taken (by a leftover, or by a link someone put there) is never opened; a
    // bounded number of tries keeps a folder full of such names from holding the caller for good.
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        auto const name = names();
        auto made = create_exclusive(folder, name.c_str(), kept.value_or(options.mode));
        if (!made && made.error() == std::errc::file_exists)
            continue;
        if (!made)
            return std::unexpected(made.error());
        if (auto held = hold_new(made->get()); !held) {
            if (held.error() == std::errc::file_exists)
                continue;
            ::unlinkat(folder, name.c_str(), 0);
            return std::unexpected(held.error());
        }
        if (kept && ::fchmod(made->get(), *kept) != 0) {
            auto const error = last_error();
            ::unlinkat(folder, name.c_str(), 0);
            return std::unexpected(error);
        }
        if (auto filled = fill_new(folder, name.c_str(), made->get(), options, fill); !filled)
            return std::unexpected(filled.error());
        return HeldFile(parent->folder.release(), made->release(), { target.root, target.relative.parent_path() / name });
    }
    return std::unexpected(error_of(std::errc::file_exists));
}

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

std::expected<HeldFolder, std::error_code> make_held_folder(TreePath const& parent, NameSource const& names, unsigned mode)
{
    auto folder = open_folder(parent, Create::No);
    if (!folder)
        return std::unexpected(folder.error());
    for (int attempt = 0; attempt < MAX_NAME_TRIES; ++attempt) {
        auto const name = names();
        if (::mkdirat(folder->get(), name.c_str(), mode) != 0) {
            if (errno == EEXIST)
                continue;
            return std::unexpected(last_error());
        }
        Descriptor made(::openat(folder->get(), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (made.get() < 0) {
            // Swapped for something else in the meantime, or already removed by a sweep.
            if (errno == ENOENT || errno == ENOTDIR || errno == ELOOP)
                continue;
            return std::unexpected(last_error());
        }
        if (auto held = hold_new(made.get()); !held) {
            if (held.error() == std::errc::file_exists)
                continue;
            ::unlinkat(folder->get(), name.c_str(), AT_REMOVEDIR);
            return std::unexpected(held.error());
        }
        return HeldFolder(made.release(), parent.child(name));
    }
    return std::unexpected(error_of(std::errc::file_exists));
}

std::optional<HeldFolder> hold_if_unheld(TreePath const& folder)
{
    auto parent = open_parent(folder);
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
    auto parent = open_parent(place);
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

namespace {

// The folders of both ends of a move within one root, each with the name in it.
std::expected<std::pair<Parent, Parent>, std::error_code> open_ends(
    std::filesystem::path const& root, std::filesystem::path const& from, std::filesystem::path const& to)
{
    auto source = open_parent({ root, from });
    if (!source)
        return std::unexpected(source.error());
    auto target = open_parent({ root, to });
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
    return rename_to_free_name(source.folder.get(), source.name.c_str(), target.folder.get(), target.name.c_str());
}

std::expected<void, std::error_code> remove_file(TreePath const& file)
{
    auto parent = open_parent(file);
    if (!parent)
        return std::unexpected(parent.error());
    if (::unlinkat(parent->folder.get(), parent->name.c_str(), 0) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> remove_empty_folder(TreePath const& folder)
{
    auto parent = open_parent(folder);
    if (!parent)
        return std::unexpected(parent.error());
    if (::unlinkat(parent->folder.get(), parent->name.c_str(), AT_REMOVEDIR) != 0)
        return std::unexpected(last_error());
    return {};
}

void prune_tree(TreePath const& folder, RemoveIf const& remove)
{
    auto opened = open_folder(folder, Create::No);
    if (opened)
        prune_open(opened->get(), &remove);
}

std::expected<void, std::error_code> remove_tree(TreePath const& folder)
{
    auto parent = open_parent(folder);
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

std::expected<std::vector<FolderEntry>, std::error_code> list_tree_folder(TreePath const& folder)
{
    auto opened = open_folder(folder, Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    return list_open_folder(opened->get());
}

std::optional<EntryKind> entry_kind(TreePath const& place)
{
    auto const facts = entry_facts(place);
    return facts ? std::optional(facts->kind) : std::nullopt;
}

std::optional<EntryFacts> entry_facts(TreePath const& place)
{
    auto found = look_up(place);
    return found ? *found : std::nullopt;
}

std::expected<std::optional<EntryFacts>, std::error_code> look_up(TreePath const& place)
{
    auto const nothing = [](std::error_code error) -> std::expected<std::optional<EntryFacts>, std::error_code> {
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return std::nullopt;
        return std::unexpected(error);
    };
    auto parent = open_parent(place);
    if (!parent)
        return nothing(parent.error());
    struct stat facts {};
    if (::fstatat(parent->folder.get(), parent->name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return nothing(last_error());
    return EntryFacts { entry_kind_of(facts.st_mode), static_cast<std::uint64_t>(facts.st_dev),
        static_cast<std::uint64_t>(facts.st_ino), static_cast<std::uint64_t>(facts.st_nlink) };
}

std::expected<void, std::error_code> sync_folder(TreePath const& folder)
{
    auto opened = open_folder(folder, Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    if (::fsync(opened->get()) != 0)
        return std::unexpected(last_error());
    return {};
}

namespace {

std::expected<void, std::error_code> sync_open_tree(int folder, int depth)
{
    auto entries = list_open_folder(folder);
    if (!entries)
        return std::unexpected(entries.error());
    std::vector<FolderEntry const*> files;
    for (auto const& entry : *entries) {
        if (entry.kind == EntryKind::File) {
            files.push_back(&entry);
        } else if (entry.kind == EntryKind::Folder) {
            if (depth >= MAX_SYNC_DEPTH)
                return std::unexpected(error_of(std::errc::too_many_symbolic_link_levels));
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
        Descriptor file(::openat(folder, files[i]->name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
        if (file.get() < 0 || ::fsync(file.get()) != 0)
            failures[i] = last_error();
    });
    for (auto const& failure : failures) {
        if (failure)
            return std::unexpected(failure);
    }
    if (::fsync(folder) != 0)
        return std::unexpected(last_error());
    return {};
}

} // namespace

std::expected<void, std::error_code> sync_tree(TreePath const& folder)
{
    auto opened = open_folder(folder, Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    return sync_open_tree(opened->get(), 0);
}

} // namespace platform
