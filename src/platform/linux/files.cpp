/*
 * Lists, examines, copies, writes, syncs, removes and touches files through POSIX calls, and hands
 * system errors back as values. A Descriptor closes its file on early returns; where the result of
 * the close matters, the descriptor is released and closed by hand. The copy's fallback and
 * write_file share write_all, which deals with partial writes.
 */
#include "platform/files.h"

#include "platform/ascii.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Must be called right after the failed call, before anything else can change errno. In a return
// statement it runs before the Descriptor destructors, so their close cannot disturb it.
std::error_code last_error()
{
    return std::error_code(errno, std::system_category());
}

class Descriptor {
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    { }
    Descriptor(Descriptor const&) = delete;
    Descriptor& operator=(Descriptor const&) = delete;
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    // Gives up ownership: the destructor then sees -1 and closes nothing.
    int release() { return std::exchange(m_fd, -1); }

private:
    int m_fd;
};

EntryKind kind_of(mode_t mode)
{
    if (S_ISREG(mode))
        return EntryKind::File;
    if (S_ISDIR(mode))
        return EntryKind::Folder;
    if (S_ISLNK(mode))
        return EntryKind::Link;
    return EntryKind::Other;
}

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
        // The entry may have gone since it was listed; list_folder then leaves it out.
        if (::fstatat(folder, entry.d_name, &facts, AT_SYMLINK_NOFOLLOW) != 0)
            return std::nullopt;
        return kind_of(facts.st_mode);
    }
    default:
        return EntryKind::Other;
    }
}

std::uint64_t nanoseconds(timespec const& time)
{
    // The result is unsigned, so times before 1970 become 0. Otherwise 1 second and 5 nanoseconds
    // give 1'000'000'005.
    if (time.tv_sec < 0)
        return 0;
    return static_cast<std::uint64_t>(time.tv_sec) * 1'000'000'000u + static_cast<std::uint64_t>(time.tv_nsec);
}

// The size of an open regular file; anything else is refused.
std::expected<off_t, std::error_code> regular_size(int fd)
{
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode))
        return std::unexpected(std::make_error_code(std::errc::is_a_directory));
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(std::make_error_code(std::errc::invalid_argument));
    return facts.st_size;
}

std::expected<void, std::error_code> copy_bytes(int from, int to)
{
    // The kernel copies within itself (and may share blocks) where it can; otherwise plain reads
    // and writes do the same job.
    while (true) {
        // The null offsets make both descriptors' own positions advance, so the fallback below can
        // carry on where this stopped. One call moves at most 1 GiB; larger files take several
        // rounds.
        ssize_t const copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These say that the kernel cannot copy between these two files in this way. Other errors,
        // such as a full disk, would hit plain writes too and are returned.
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
        // A write may take fewer bytes than offered: after 4 of 10, the next round starts at the
        // fifth. Empty input succeeds without a call.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return {};
}


// Case is ignored first, so "a" comes before "B". Names that differ only in ASCII case are then
// ordered by their bytes, "A" before "a", so that the order does not depend on how the folder was
// read.
bool listing_order(std::string_view a, std::string_view b)
{
    auto const folded_a = lower_ascii(a);
    auto const folded_b = lower_ascii(b);
    if (folded_a != folded_b)
        return folded_a < folded_b;
    return a < b;
}

std::expected<std::vector<FolderEntry>, std::error_code> list_folder(std::filesystem::path const& folder)
{
    Descriptor descriptor(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (descriptor.get() < 0)
        return std::unexpected(last_error());
    DIR* stream = ::fdopendir(descriptor.get());
    if (!stream)
        return std::unexpected(last_error());
    // From here the stream owns the descriptor and closedir closes it; a second close could hit an
    // unrelated file. Released only now, because a failed fdopendir leaves it with the Descriptor.
    // The number stays usable for kind_of until closedir.
    int const fd = descriptor.release();
    std::vector<FolderEntry> entries;
    std::error_code failure;
    while (true) {
        // readdir returns null both at the end and on failure, and only errno tells them apart. It
        // is cleared each round because kind_of may have set it.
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
    // A listing that broke off midway is dropped whole, not returned in part.
    if (failure)
        return std::unexpected(failure);
    std::ranges::sort(entries, [](FolderEntry const& a, FolderEntry const& b) { return listing_order(a.name, b.name); });
    return entries;
}

std::optional<FileFacts> file_facts(std::filesystem::path const& path, Follow follow)
{
    struct stat facts {};
    // lstat describes a link itself, so its size is the length of the target's path. Any failure,
    // be it a missing file or a forbidden folder, gives an empty result.
    int const result = follow == Follow::Yes ? ::stat(path.c_str(), &facts) : ::lstat(path.c_str(), &facts);
    if (result != 0)
        return std::nullopt;
    return FileFacts { kind_of(facts.st_mode), static_cast<std::uint64_t>(facts.st_size), nanoseconds(facts.st_mtim) };
}

// The flag in CopyError is false for failures before copy_bytes starts and true from then on, when
// the target may hold part of the data.
std::expected<void, CopyError> copy_file(std::filesystem::path const& from, std::filesystem::path const& to)
{
    // Opened without waiting and refused unless regular: a FIFO or a device at either end would
    // otherwise hold the copy up for good.
    Descriptor source(::open(from.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (source.get() < 0)
        return std::unexpected(CopyError { last_error(), false });
    if (auto regular = regular_size(source.get()); !regular)
        return std::unexpected(CopyError { regular.error(), false });
    // O_TRUNC is left out so that the target's kind can be checked before its contents are
    // touched. O_NOFOLLOW makes the open fail on a link as the last component, so the copy does
    // not write through it.
    Descriptor target(::open(to.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666));
    if (target.get() < 0)
        return std::unexpected(CopyError { last_error(), false });
    auto size = regular_size(target.get());
    if (!size)
        return std::unexpected(CopyError { size.error(), false });
    // A new file is not truncated: on some file systems a truncation makes the close wait for
    // the data to reach the disk.
    if (*size > 0 && ::ftruncate(target.get(), 0) != 0)
        return std::unexpected(CopyError { last_error(), false });
    if (auto copied = copy_bytes(source.get(), target.get()); !copied)
        return std::unexpected(CopyError { copied.error(), true });
    // Some file systems report a failed write only at the close, so its result counts. The release
    // comes first, or the destructor would close the number again.
    if (::close(target.release()) != 0)
        return std::unexpected(CopyError { last_error(), true });
    return {};
}

std::expected<void, std::error_code> write_file(std::filesystem::path const& path, std::string_view bytes)
{
    // Old contents are gone once this succeeds, even if the write then fails. Unlike copy_file,
    // this follows a link at the path.
    Descriptor file(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666));
    if (file.get() < 0)
        return std::unexpected(last_error());
    if (auto written = write_all(file.get(), bytes); !written)
        return written;
    if (::close(file.release()) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> sync_file_system(std::filesystem::path const& folder)
{
    Descriptor directory(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    // syncfs writes out the whole file system that holds the folder, not just the folder. If the
    // open fails it is not called, so errno still tells of the open.
    if (directory.get() < 0 || ::syncfs(directory.get()) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> remove_file(std::filesystem::path const& path)
{
    // unlink removes a link itself, not what it points to, and refuses folders.
    if (::unlink(path.c_str()) != 0)
        return std::unexpected(last_error());
    return {};
}

std::expected<void, std::error_code> touch(std::filesystem::path const& path)
{
    // Null times set both access and modification time to now. A link is stamped itself, and a
    // missing file is an error, not created.
    if (::utimensat(AT_FDCWD, path.c_str(), nullptr, AT_SYMLINK_NOFOLLOW) != 0)
        return std::unexpected(last_error());
    return {};
}

} // namespace platform
