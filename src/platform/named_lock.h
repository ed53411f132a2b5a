#pragma once

#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace platform {

// A lock shared by every copy of the program run by this user, keyed by name; held until the
// holder releases it or its process ends, which a crash included releases it.
class NamedLock {
public:
    NamedLock(NamedLock&&) noexcept;
    NamedLock& operator=(NamedLock&&) noexcept;
    NamedLock(NamedLock const&) = delete;
    NamedLock& operator=(NamedLock const&) = delete;
    ~NamedLock();

    // Takes the lock at once or fails with a message (also when another copy holds it).
    [[nodiscard]] static std::expected<NamedLock, std::string> try_acquire(std::string_view name);

private:
    explicit NamedLock(int fd);
    int m_fd = -1;
};

} // namespace platform
