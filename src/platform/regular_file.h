#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <system_error>

// Reading files that someone else may have put in place: the game client's files, state files a
// user edited, files a user picked. Opening never waits (a FIFO or device under the expected name
// is refused instead of blocking the caller) and nothing is read past a limit the caller sets.
// Any thread.
namespace platform {

// The error of a path that names something other than a regular file (a folder gives EISDIR).
[[nodiscard]] std::error_code not_a_regular_file();

// Told while a file is read, after every piece of it: what has been read so far, and the size the
// file had when the reading began (0 when it could not be had or was past the limit).
using ReadSoFar = std::function<void(std::string_view so_far, std::uint64_t size)>;

class RegularFile {
public:
    RegularFile(RegularFile&&) noexcept;
    RegularFile& operator=(RegularFile&&) noexcept;
    RegularFile(RegularFile const&) = delete;
    RegularFile& operator=(RegularFile const&) = delete;
    ~RegularFile();

    [[nodiscard]] static std::expected<RegularFile, std::error_code> open(std::filesystem::path const&);

    // Fills `into` from `offset`; fewer bytes only where the file ends.
    [[nodiscard]] std::expected<std::size_t, std::error_code> read_at(std::uint64_t offset, std::span<char> into) const;
    // The whole file; EFBIG as soon as it holds more than `max_bytes` (it may grow while read).
    // `so_far` (may be empty) is told of every quarter MiB read, and of the end.
    [[nodiscard]] std::expected<std::string, std::error_code> read_all(
        std::size_t max_bytes, ReadSoFar const& so_far = {}) const;
    [[nodiscard]] std::expected<std::uint64_t, std::error_code> size() const;
    // The open descriptor, owned by this object.
    [[nodiscard]] int descriptor() const { return m_fd; }

private:
    explicit RegularFile(int fd);
    int m_fd = -1;
};

// RegularFile::open, then read_all; a file whose size is already past `max_bytes` is refused
// (EFBIG) before anything is read.
[[nodiscard]] std::expected<std::string, std::error_code> read_regular_file(
    std::filesystem::path const&, std::size_t max_bytes, ReadSoFar const& so_far = {});

} // namespace platform
