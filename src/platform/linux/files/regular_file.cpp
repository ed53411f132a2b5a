/*
 * Opens regular files and reads them with a size limit. RegularFile owns one descriptor, closes it
 * on destruction and leaves -1 behind when moved from. read_regular_file chains the steps: open,
 * refuse by reported size, then read_all, which loops over read_at. Failures travel back as error
 * codes.
 */
#include "platform/regular_file.h"

#include "platform/linux/files/descriptor.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

class RegularFileCategory final : public std::error_category {
public:
    char const* name() const noexcept override { return "regular file"; }
    std::string message(int) const override { return "Not a regular file"; }
};

} // namespace

std::error_code not_a_regular_file()
{
    // Error codes keep a pointer to their category and compare it by address, so there must be one
    // instance that outlives them. The value 1 is non-zero, which makes the code test as an error.
    static RegularFileCategory const category;
    return std::error_code(1, category);
}

RegularFile::RegularFile(int fd)
    : m_fd(fd)
{ }

RegularFile::RegularFile(RegularFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{ }

RegularFile& RegularFile::operator=(RegularFile&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

RegularFile::~RegularFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<RegularFile, std::error_code> RegularFile::open(std::filesystem::path const& path)
{
    // Without O_NONBLOCK, opening a FIFO waits until someone opens its other end.
    RegularFile file(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.m_fd < 0)
        return std::unexpected(last_error());
    struct stat info {};
    if (::fstat(file.m_fd, &info) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(info.st_mode))
        return std::unexpected(std::error_code(EISDIR, std::system_category()));
    if (!S_ISREG(info.st_mode))
        return std::unexpected(not_a_regular_file());
    return file;
}

std::expected<std::size_t, std::error_code> RegularFile::read_at(std::uint64_t offset, std::span<char> into) const
{
    std::size_t done = 0;
    // pread may return less than asked, so the loop goes on until the span is full or the file
    // ends. A result shorter than the span therefore means end of file. The descriptor's own
    // offset is left alone.
    while (done < into.size()) {
        ssize_t const got = ::pread(m_fd, into.data() + done, into.size() - done, static_cast<off_t>(offset + done));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            return std::unexpected(last_error());
        }
        if (got == 0)
            break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::expected<std::string, std::error_code> RegularFile::read_all(std::size_t max_bytes, ReadSoFar const& so_far) const
{
    constexpr std::size_t TOLD_EVERY = 256 << 10;
    std::string content;
    // Room for the whole file at once: grown as it is read, a large file would be copied and its
    // memory taken several times over.
    std::uint64_t expected = 0;
    // The size is just a hint for reserving memory and for the progress calls. If it is unknown or
    // above the limit, expected stays 0 and reading goes on.
    if (auto const known = size(); known && *known <= max_bytes) {
        expected = *known;
        content.reserve(static_cast<std::size_t>(expected));
    }
    char buffer[65536];
    std::size_t told = 0;
    while (true) {
        auto got = read_at(content.size(), std::span<char>(buffer, sizeof buffer));
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            break;
        // Tested before appending, so content never exceeds the limit. With a limit of 100000 and
        // a file of 100001 bytes, the second chunk brings 34465 on top of 65536 and the result is
        // EFBIG.
        if (content.size() + *got > max_bytes)
            return std::unexpected(std::error_code(EFBIG, std::system_category()));
        content.append(buffer, *got);
        if (so_far && content.size() - told >= TOLD_EVERY) {
            told = content.size();
            so_far(content, expected);
        }
    }
    // Reports the tail that fell short of a full step. A file of 300000 bytes read in full chunks
    // is told at 262144 and then here at 300000; an empty file is never told.
    if (so_far && told != content.size())
        so_far(content, expected);
    return content;
}

std::expected<std::uint64_t, std::error_code> RegularFile::size() const
{
    struct stat info {};
    if (::fstat(m_fd, &info) != 0)
        return std::unexpected(last_error());
    return static_cast<std::uint64_t>(info.st_size);
}

std::expected<std::string, std::error_code> read_regular_file(
    std::filesystem::path const& path, std::size_t max_bytes, ReadSoFar const& so_far)
{
    auto file = RegularFile::open(path);
    if (!file)
        return std::unexpected(file.error());
    auto size = file->size();
    if (!size)
        return std::unexpected(size.error());
    // Refuses an oversized file before reading any of it. read_all still enforces the limit, since
    // the file can grow after this check.
    if (*size > max_bytes)
        return std::unexpected(std::error_code(EFBIG, std::system_category()));
    return file->read_all(max_bytes, so_far);
}

} // namespace platform
