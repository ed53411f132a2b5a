#include "platform/named_lock.h"

#include "platform/environment.h"

#include <cctype>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

namespace {

// The runtime folder is private to the user and cleared at log-out, which suits locks; without
// one, a folder of our own under /tmp keyed by the user id stands in.
std::filesystem::path lock_folder()
{
    if (auto runtime = process_environment().get("XDG_RUNTIME_DIR"); runtime && !runtime->empty())
        return std::filesystem::path(*runtime) / "vask";
    return std::filesystem::path("/tmp") / ("vask-" + std::to_string(::getuid()));
}

std::string file_name_for(std::string_view name)
{
    std::string safe;
    for (char c : name)
        safe += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '_') ? c : '_';
    return safe + ".lock";
}

// The lock folder, opened, when it is ours: a real folder (no link), owned by this user, that
// nobody else may enter or write to. Under /tmp anyone could have made that name first, and
// whoever controls the folder controls our locks.
std::expected<int, std::string> open_lock_folder(std::filesystem::path const& folder)
{
    auto refuse = [&folder](std::string const& why) {
        return std::unexpected("cannot use the lock folder " + folder.string() + ": " + why);
    };
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        return refuse(std::strerror(errno));
    int const fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0)
        return refuse(errno == ELOOP || errno == ENOTDIR ? "it is not a folder of its own" : std::strerror(errno));
    struct stat info {};
    std::string why;
    if (::fstat(fd, &info) != 0)
        why = std::strerror(errno);
    else if (info.st_uid != ::getuid())
        why = "it belongs to another user";
    else if ((info.st_mode & 077) != 0)
        why = "other users may use it";
    if (!why.empty()) {
        ::close(fd);
        return refuse(why);
    }
    return fd;
}

std::expected<int, std::string> open_lock_file(std::string_view name)
{
    auto const folder = lock_folder();
    std::error_code ignored;
    std::filesystem::create_directories(folder.parent_path(), ignored);
    auto const directory = open_lock_folder(folder);
    if (!directory)
        return std::unexpected(directory.error());
    auto const file = file_name_for(name);
    int const fd = ::openat(*directory, file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    int const error = errno;
    ::close(*directory);
    if (fd < 0)
        return std::unexpected("cannot open the lock " + (folder / file).string() + ": " + std::strerror(error));
    return fd;
}

} // namespace

NamedLock::NamedLock(int fd)
    : m_fd(fd)
{ }

NamedLock::NamedLock(NamedLock&& other) noexcept
    : m_fd(std::exchange(other.m_fd, -1))
{ }

NamedLock& NamedLock::operator=(NamedLock&& other) noexcept
{
    if (this != &other) {
        if (m_fd >= 0)
            ::close(m_fd);
        m_fd = std::exchange(other.m_fd, -1);
    }
    return *this;
}

NamedLock::~NamedLock()
{
    if (m_fd >= 0)
        ::close(m_fd);
}

std::expected<NamedLock, std::string> NamedLock::try_acquire(std::string_view name)
{
    auto fd = open_lock_file(name);
    if (!fd)
        return std::unexpected(fd.error());
    if (::flock(*fd, LOCK_EX | LOCK_NB) != 0) {
        int const error = errno;
        ::close(*fd);
        if (error == EWOULDBLOCK)
            return std::unexpected(std::string("another copy of the program holds ") + std::string(name));
        return std::unexpected(std::string(std::strerror(error)));
    }
    return NamedLock(*fd);
}

} // namespace platform
