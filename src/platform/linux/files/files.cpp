/*
 * Answers questions about files and folders, and writes file contents, through direct system
 * calls. Failures come back as values: an error code, or an empty optional where the reason is
 * dropped. Listing by path only opens the folder; the descriptor-based listing it hands over to
 * reads, classifies and sorts the entries. Nothing is kept between calls, so each answer describes
 * the moment it was taken.
 */
#include "platform/files.h"

#include "platform/ascii.h"
#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/entry_kind.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Nothing means the entry could not be examined, for instance because it vanished after being
// listed; the listing then leaves it out.
std::optional<EntryKind> kind_of(dirent const& entry, int folder)
{
    switch (entry.d_type) {
    case DT_REG:
        return EntryKind::File;
    case DT_DIR:
        return EntryKind::Folder;
    case DT_LNK:
        return EntryKind::Link;
    case DT_UNKNOWN: {
        // Some file systems leave the type out of the listing; ask for it without following.
        struct stat facts {};
        if (::fstatat(folder, entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return entry_kind_of(facts.st_mode);
    }
    default:
        return EntryKind::Other;
    }
}

std::uint64_t nanoseconds(timespec const& time)
{
    // A time before 1970 would wrap to a huge unsigned value, so it counts as 0.
    if (time.tv_sec < 0)
        return 0;
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(time.tv_nsec);
}

} // namespace

std::expected<void, std::error_code> write_all(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        ssize_t const written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        // A write may take only part: if 4 of 10 bytes went out, the next round offers the
        // remaining 6.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}


bool listing_order(std::string_view a, std::string_view b)
{
    auto const folded_a = lower_ascii(a);
    auto const folded_b = lower_ascii(b);
    if (folded_a != folded_b)
        return folded_a < folded_b;
    // Names differing only in case still need a fixed order: "A" and "a" fold alike, and byte
    // order puts "A" first. The binary search in ClientNames::join relies on this ordering.
    return a < b;
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(std::filesystem::path const& folder)
{
    Descriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0)
        return std::unexpected(last_error());
    return list_open_folder(descriptor.get());
}

std::expected<std::vector<FolderEntry>, std::error_code> list_open_folder(int folder)
{
    // The stream takes a descriptor of its own, so that closing it leaves the caller's open.
    Descriptor descriptor(::fcntl(folder, F_DUPFD_CLOEXEC, 0));
    if (descriptor.get() < 0)
        return std::unexpected(last_error());
    // A duplicate shares its position with the caller's descriptor: start from the beginning.
    ::lseek(descriptor.get(), 0, SEEK_SET);
    DIR* stream = ::fdopendir(descriptor.get());
    if (!stream)
        return std::unexpected(last_error());
    // The stream owns the descriptor now and closedir will close it; keeping it in the Descriptor
    // as well would close it twice.
    int const fd = descriptor.release();
    std::vector<FolderEntry> entries;
    std::error_code failure;
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart, so
        // leftovers from earlier calls must be cleared each round.
        errno = 0;
        dirent const* entry = ::readdir(stream);
        if (!entry) {
            if (errno != 0)
                failure = last_error();
            break;
        }
        std::string_view const name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        if (auto kind = kind_of(*entry, fd))
            entries.push_back({ std::string(name), *kind });
    }
    ::closedir(stream);
    // A listing that broke off midway is dropped whole, not passed off as complete.
    if (failure)
        return std::unexpected(failure);
    std::ranges::sort(entries, [](FolderEntry const& a, FolderEntry const& b) { return listing_order(a.name, b.name); });
    return entries;
}

std::optional<FileFacts> file_facts(std::filesystem::path const& path, Follow follow)
{
    struct stat facts {};
    int const result = follow == Follow::Yes ? ::stat(path.c_str(), &facts) : ::lstat(path.c_str(), &facts);
    if (result != 0)
        return std::nullopt;
    return FileFacts { entry_kind_of(facts.st_mode), static_cast<std::uint64_t>(facts.st_size), nanoseconds(facts.st_mtim) };
}

std::expected<void, std::error_code> touch(std::filesystem::path const& path)
{
    // Null times set both access and modification time to now; a link is stamped itself, not its
    // target.
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(last_error());
    return {};
}

namespace {

FileIdentity identity_of(struct stat const& facts)
{
    // Signed, so times before 1970 stay distinct here, unlike in nanoseconds().
    return FileIdentity { static_cast<std::uint64_t>(facts.st_dev), static_cast<std::uint64_t>(facts.st_ino),
        static_cast<std::uint64_t>(facts.st_size),
        static_cast<std::int64_t>(facts.st_mtim.tv_sec) * 1'000'000'000 + facts.st_mtim.tv_nsec };
}

} // namespace

std::optional<FileIdentity> regular_file_identity(std::filesystem::path const& path)
{
    struct stat facts { };
    // stat follows links, so a link to a regular file yields the target's identity.
    if (::stat(path.c_str(), &facts) != 0 || !S_ISREG(facts.st_mode))
        return std::nullopt;
    return identity_of(facts);
}

std::optional<FileIdentity> open_file_identity(int fd)
{
    struct stat facts { };
    if (::fstat(fd, &facts) != 0)
        return std::nullopt;
    return identity_of(facts);
}

std::expected<void, std::error_code> check_writable(std::filesystem::path const& path)
{
    // AT_EACCESS checks with the effective user and group, as opening the file would; the default
    // is the real ones.
    if (::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0)
        return std::unexpected(last_error());
    return {};
}

// False means the file was left untouched because it is missing, a link, not regular, or has
// further names.
std::expected<bool, std::error_code> overwrite_sole_file(std::filesystem::path const& path, std::string_view bytes)
{
    // Opened without O_TRUNC, because the checks below must pass before any contents are lost.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (file.get() < 0) {
        if (errno == ENOENT || errno == ELOOP)
            return false;
        return std::unexpected(last_error());
    }
    struct stat facts { };
    if (::fstat(file.get(), &facts) != 0)
        return std::unexpected(last_error());
    // With a link count of 2, another name shares these contents and would change too.
    if (!S_ISREG(facts.st_mode) || facts.st_nlink != 1)
        return false;
    if (::ftruncate(file.get(), 0) != 0)
        return std::unexpected(last_error());
    if (auto written = write_all(file.get(), bytes); !written)
        return std::unexpected(written.error());
    // A write the system only reports at close (a full disk over the network, say) is a failure.
    if (::close(file.release()) != 0)
        return std::unexpected(last_error());
    return true;
}

} // namespace platform
