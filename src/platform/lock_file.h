#pragma once

#include "platform/folder_tree.h"

#include <chrono>
#include <expected>
#include <system_error>

namespace platform {

// A lock that every copy of the program working in one folder shares, kept in a file of that
// folder: copies meet at the same file whatever path or environment brought each of them there.
// Held until it is let go or its process ends, however it ends; threads of one process are kept
// apart as copies are. The file holds nothing and stays when the lock is let go: it is the lock's
// name. Any thread.
class LockFile {
public:
    LockFile(LockFile&&) noexcept;
    LockFile& operator=(LockFile&&) noexcept;
    LockFile(LockFile const&) = delete;
    LockFile& operator=(LockFile const&) = delete;
    ~LockFile();

    // Waits for the lock for as long as it takes. The file is made the first time (readable by its
    // owner alone: no one else can keep the lock from us); where one is there already it is only
    // opened, so a folder on a disk that turned read-only still locks. A link in its place fails
    // with ELOOP, a folder with EISDIR, anything else but a regular file with
    // `not_a_regular_file()`; the folder's must exist.
    [[nodiscard]] static std::expected<LockFile, std::error_code> acquire(TreePath const& file);

    // The same, waiting at most `timeout` (then std::errc::timed_out).
    [[nodiscard]] static std::expected<LockFile, std::error_code> acquire(
        TreePath const& file, std::chrono::milliseconds timeout);

private:
    explicit LockFile(int fd);
    int m_fd = -1;
};

} // namespace platform
