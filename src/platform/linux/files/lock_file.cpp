/*
 * Takes an exclusive flock on a file, creating it if needed, and holds it for the life of a
 * LockFile. Both acquire overloads open the file through open_lock_file, then either block or poll
 * until a deadline. The descriptor is the lock: closing it in the destructor or in move assignment
 * lets the lock go.
 */
#include "platform/lock_file.h"

#include "platform/linux/files/descriptor.h"
#include "platform/linux/files/tree_steps.h"
#include "platform/regular_file.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// Never through a link, and without waiting: a FIFO put at the name must not hang the caller.
constexpr int OPEN_FLAGS = O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;

std::expected<Descriptor, std::error_code> open_lock_file(TreePath const& file)
{
    auto parent = detail::open_parent(file);
    if (!parent)
        return std::unexpected(parent.error());
    int const folder = parent->folder.get();
    char const* name = parent->name.c_str();
    Descriptor fd(::openat(folder, name, OPEN_FLAGS));
    // Creation is tried just when the name is absent. Without O_EXCL, a file that another process
    // makes between the two calls is simply opened.
    if (fd.get() < 0 && errno == ENOENT)
        fd = Descriptor(::openat(folder, name, OPEN_FLAGS | O_CREAT, 0600));
    if (fd.get() < 0)
        return std::unexpected(last_error());
    // The checks use the open descriptor, so they judge the very file that will be locked.
    struct stat facts { };
    if (::fstat(fd.get(), &facts) != 0)
        return std::unexpected(last_error());
    if (S_ISDIR(facts.st_mode))
        return std::unexpected(detail::error_of(std::errc::is_a_directory));
    if (!S_ISREG(facts.st_mode))
        return std::unexpected(not_a_regular_file());
    return fd;
}

} // namespace

LockFile::LockFile(int fd)
    : m_fd(fd)
{ }

LockFile::LockFile(LockFile&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{ }

LockFile& LockFile::operator=(LockFile&& other) noexcept
{
    // Without this test a self-move would close the descriptor and then keep its stale number.
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

LockFile::~LockFile()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<LockFile, std::error_code> LockFile::acquire(TreePath const& file)
{
    auto fd = open_lock_file(file);
    if (!fd)
        return std::unexpected(fd.error());
    // A signal can interrupt the wait, which is no failure, so the call is repeated.
    while (::flock(fd->get(), LOCK_EX) != 0) {
        if (errno != EINTR)
            return std::unexpected(last_error());
    }
    return LockFile(fd->release());
}

std::expected<LockFile, std::error_code> LockFile::acquire(TreePath const& file, std::chrono::milliseconds timeout)
{
    auto fd = open_lock_file(file);
    if (!fd)
        return std::unexpected(fd.error());
    auto const deadline = std::chrono::steady_clock::now() + timeout;
    // The lock is tried before the clock is looked at, so a zero timeout still gets one attempt.
    // With 120 ms the tries fall at about 0, 50, 100 and 150 ms, and the last one reports
    // timed_out.
    while (::flock(fd->get(), LOCK_EX | LOCK_NB) != 0) {
        if (errno != EWOULDBLOCK && errno != EINTR)
            return std::unexpected(last_error());
        if (std::chrono::steady_clock::now() >= deadline)
            return std::unexpected(detail::error_of(std::errc::timed_out));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return LockFile(fd->release());
}

} // namespace platform
