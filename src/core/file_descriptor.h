#pragma once

#include <cerrno>
#include <cstddef>
#include <optional>
#include <unistd.h>
#include <utility>

namespace core {

// Owns an open file descriptor (or -1) and closes it when it goes away.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd)
        : m_fd(fd)
    { }
    FileDescriptor(FileDescriptor const&) = delete;
    FileDescriptor& operator=(FileDescriptor const&) = delete;
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int get() const { return m_fd; }
    int release() { return std::exchange(m_fd, -1); }

    // Up to `size` bytes into `into`, retrying when a signal interrupts: how many arrived (0 at
    // the end of the file), or none when the read failed, with `errno` telling why.
    std::optional<std::size_t> read_some(char* into, std::size_t size) const
    {
        while (true) {
            ssize_t const got = ::read(m_fd, into, size);
            if (got >= 0)
                return static_cast<std::size_t>(got);
            if (errno != EINTR)
                return std::nullopt;
        }
    }

private:
    int m_fd;
};

} // namespace core
