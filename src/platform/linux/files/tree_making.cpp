#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/tree_steps.h"

#include <cerrno>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// A file made under a name nothing had, or the reason it could not be made.
detail::Opened create_exclusive(int folder, char const* name, unsigned mode)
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

constexpr int MAX_NAME_TRIES = 1000;

} // namespace

std::expected<void, std::error_code> create_folder(TreePath const& folder)
{
    auto parent = detail::open_parent(folder);
    if (!parent)
        return std::unexpected(parent.error());
    if (::mkdirat(parent->folder.get(), parent->name.c_str(), 0777) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> create_folders(TreePath const& folder)
{
    auto opened = detail::open_folder(folder, detail::Create::Yes);
    if (!opened)
        return std::unexpected(opened.error());
    return {};
}

std::expected<void, std::error_code> write_new_file(TreePath const& file, std::string_view bytes, NewFile options)
{
    auto parent = detail::open_parent(file);
    if (!parent)
        return std::unexpected(parent.error());
    auto made = create_exclusive(parent->folder.get(), parent->name.c_str(), options.mode);
    if (!made)
        return std::unexpected(made.error());
    return fill_new(parent->folder.get(), parent->name.c_str(), made->get(), options,
        [bytes](int fd) { return write_all(fd, bytes); });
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
        return std::unexpected(detail::error_of(std::errc::bad_file_descriptor));
    auto to = detail::open_parent(target);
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

std::expected<void, std::error_code> HeldFile::move_to_free_name(TreePath const& target)
{
    if (m_file < 0)
        return std::unexpected(detail::error_of(std::errc::bad_file_descriptor));
    auto to = detail::open_parent(target);
    if (!to)
        return std::unexpected(to.error());
    if (auto moved = detail::rename_to_free_name(
            m_folder, m_place.relative.filename().c_str(), to->folder.get(), to->name.c_str());
        !moved)
        return moved;
    ::close(std::exchange(m_file, -1));
    ::close(std::exchange(m_folder, -1));
    return {};
}

std::expected<HeldFile, std::error_code> stage_beside(
    TreePath const& target, NameSource const& names, FillFile const& fill, NewFile options)
{
    auto parent = detail::open_parent(target);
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
        if (auto held = detail::hold_new(made->get()); !held) {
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
    return std::unexpected(detail::error_of(std::errc::file_exists));
}

std::expected<HeldFolder, std::error_code> make_held_folder(TreePath const& parent, NameSource const& names, unsigned mode)
{
    auto folder = detail::open_folder(parent, detail::Create::No);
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
        if (auto held = detail::hold_new(made.get()); !held) {
            if (held.error() == std::errc::file_exists)
                continue;
            ::unlinkat(folder->get(), name.c_str(), AT_REMOVEDIR);
            return std::unexpected(held.error());
        }
        return HeldFolder(made.release(), parent.child(name));
    }
    return std::unexpected(detail::error_of(std::errc::file_exists));
}

} // namespace platform
