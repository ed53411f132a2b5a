/*
 * Reads, copies, compares and looks up entries below a root, reaching each one through its opened
 * parent folder. Whatever needs a file's contents goes through one opening step that accepts
 * regular files only and does not follow a link in the last name. Lookups ask about the name
 * without opening the entry, so they can describe links and special files too. Failures come back
 * as error codes, except where a plain yes or no, or an empty optional, is the answer.
 */
#include "platform/folder_tree.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/entry_kind.h"
#include "platform/linux/files/tree_steps.h"
#include "platform/regular_file.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace platform {

namespace {

// The size of an open regular file; anything else is refused.
std::expected<void, std::error_code> require_regular(int fd)
{
    // Asks the open descriptor, not the name, so the file judged here is the very one that is read
    // later.
    struct stat facts {};
    if (::fstat(fd, &facts) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode))
        return std::unexpected(detail::error_of(std::errc::is_a_directory));
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(not_a_regular_file());
    return {};
}

// Copies from where `from` stands to where `to` stands, up to the end of `from`; a failure can
// leave part of the bytes written.
std::expected<void, std::error_code> copy_bytes(int from, int to)
{
    // The kernel copies within itself (and may share blocks) where it can; otherwise plain reads
    // and writes do the same job.
    while (true) {
        // Null offsets make the kernel use and advance both files' own positions. That is what
        // lets the plain loop below carry on after a partial copy without repeating or skipping
        // bytes.
        ssize_t const copied = ::copy_file_range(from, nullptr, to, nullptr, 1 << 30, 0);
        if (copied == 0)
            return {};
        if (copied > 0)
            continue;
        if (errno == EINTR)
            continue;
        // These mean that the kernel copy is not to be had for this pair of files, so only they
        // lead to the plain loop; other errors, such as a full disk, are final.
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
detail::Opened open_regular(TreePath const& place)
{
    auto parent = detail::open_parent(place);
    if (!parent)
        return std::unexpected(parent.error());
    Descriptor file(::openat(parent->folder.get(), parent->name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (file.get() < 0)
        return std::unexpected(detail::step_error(parent->folder.get(), parent->name));
    if (auto regular = require_regular(file.get()); !regular)
        return std::unexpected(regular.error());
    return file;
}

// Fills `buffer` as far as the file goes; the count read, or -1.
ssize_t read_up_to(int fd, char* buffer, std::size_t size)
{
    // A single read may return less than was asked for, so this goes on until the buffer is full
    // or the file ends. Callers rely on it: a count below `size` means the end was reached.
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

} // namespace

std::expected<std::string, std::error_code> read_tree_file(TreePath const& place, std::size_t max_bytes)
{
    auto file = open_regular(place);
    if (!file)
        return std::unexpected(file.error());
    struct stat facts {};
    if (::fstat(file->get(), &facts) != 0)
        return std::unexpected(last_error());
    // Refuses a file already too large before any memory is set aside for it.
    if (static_cast<std::uint64_t>(facts.st_size) > max_bytes)
        return std::unexpected(detail::error_of(std::errc::file_too_large));
    // The file may grow while it is read: one byte more than allowed tells.
    std::string bytes(std::min<std::size_t>(static_cast<std::size_t>(facts.st_size), max_bytes) + 1, '\0');
    std::size_t filled = 0;
    while (true) {
        // A full buffer means the file may have more. With a limit of 10 and a file of 4 bytes the
        // buffer starts at 5; if the file has grown to 8, those 5 fill up, the buffer doubles to
        // 10, and the next read stops at 8. Growth is capped at 11, and filling all 11 proves the
        // file is over the limit.
        if (filled == bytes.size()) {
            if (bytes.size() > max_bytes)
                return std::unexpected(detail::error_of(std::errc::file_too_large));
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
        return std::unexpected(detail::error_of(std::errc::file_too_large));
    bytes.resize(filled);
    return bytes;
}

FillFile copy_of(TreePath const& source)
{
    // Holds its own copy of the path, as the caller's may be gone by the time this runs. The
    // source is opened anew on each call, so a missing source shows up then and not when the
    // function is made.
    return [source](int fd) -> std::expected<void, std::error_code> {
        auto from = open_regular(source);
        if (!from)
            return std::unexpected(from.error());
        return copy_bytes(from->get(), fd);
    };
}

// False also covers a file that cannot be opened or read, so it does not prove that the contents
// differ. Two empty files are the same.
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
        // Full chunks keep both files at the same offset; with bare reads, a short one on either
        // side would look like a difference.
        ssize_t const got_a = read_up_to(a->get(), buffer_a.data(), CHUNK);
        ssize_t const got_b = read_up_to(b->get(), buffer_b.data(), CHUNK);
        // The counts are checked first: a failed read gives -1, which must not reach the iterator
        // arithmetic.
        if (got_a < 0 || got_a != got_b || !std::equal(buffer_a.begin(), buffer_a.begin() + got_a, buffer_b.begin()))
            return false;
        if (got_a == 0)
            return true;
    }
}

std::expected<std::vector<FolderEntry>, std::error_code> list_tree_folder(TreePath const& folder)
{
    auto opened = detail::open_folder(folder, detail::Create::No);
    if (!opened)
        return std::unexpected(opened.error());
    return list_open_folder(opened->get());
}

std::optional<EntryKind> entry_kind(TreePath const& place)
{
    auto const facts = entry_facts(place);
    return facts ? std::optional(facts->kind) : std::nullopt;
}

// Empty both when nothing is there and when the lookup failed; a caller that must tell these apart
// uses `look_up`.
std::optional<EntryFacts> entry_facts(TreePath const& place)
{
    auto found = look_up(place);
    return found ? *found : std::nullopt;
}

// Three outcomes: facts when the entry exists, an empty optional when it does not, and an error
// when that could not be found out, for example for lack of permission.
std::expected<std::optional<EntryFacts>, std::error_code> look_up(TreePath const& place)
{
    auto const nothing = [](std::error_code error) -> std::expected<std::optional<EntryFacts>, std::error_code> {
        // A file standing where the path needs a folder also means that nothing can exist at the
        // place.
        if (error == std::errc::no_such_file_or_directory || error == std::errc::not_a_directory)
            return std::nullopt;
        return std::unexpected(error);
    };
    auto parent = detail::open_parent(place);
    if (!parent)
        return nothing(parent.error());
    struct stat facts {};
    // A link is described as itself, so one whose target is gone still counts as present.
    if (::fstatat(parent->folder.get(), parent->name.c_str(), &facts, AT_SYMLINK_NOFOLLOW) != 0)
        return nothing(last_error());
    return EntryFacts { entry_kind_of(facts.st_mode), static_cast<std::uint64_t>(facts.st_dev),
        static_cast<std::uint64_t>(facts.st_ino), static_cast<std::uint64_t>(facts.st_nlink) };
}

} // namespace platform
