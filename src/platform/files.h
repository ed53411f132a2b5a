#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// Folder listings, file facts and file copies, read without following links unless a function
// says otherwise. Any thread.
namespace platform {

enum class EntryKind { File, Folder, Link, Other };

struct FolderEntry {
    std::string name;
    EntryKind kind;
};

// Sorts names without regard to ASCII case, equal names in byte order, so that every listing
// whose order shows in a result is the same on every file system.
[[nodiscard]] bool listing_order(std::string_view a, std::string_view b);

// The entries of a folder ("." and ".." left out) in `listing_order`; an entry whose kind cannot
// be read is left out. Fails when the folder cannot be opened or read.
[[nodiscard]] std::expected<std::vector<FolderEntry>, std::error_code> list_folder(std::filesystem::path const&);
// The same for a folder open as `fd`, which stays open and is the caller's.
[[nodiscard]] std::expected<std::vector<FolderEntry>, std::error_code> list_open_folder(int fd);

enum class Follow { No, Yes };

struct FileFacts {
    EntryKind kind;
    std::uint64_t size;
    // The last write, in nanoseconds since the Unix epoch; 0 for a time before 1970.
    std::uint64_t modified_ns;
};

// Nothing when the path does not exist or cannot be examined.
[[nodiscard]] std::optional<FileFacts> file_facts(std::filesystem::path const&, Follow);

// Writes every byte to the open descriptor, resuming after interrupts and short writes.
[[nodiscard]] std::expected<void, std::error_code> write_all(int fd, std::string_view bytes);

// Sets a file's or folder's last-write time to now.
[[nodiscard]] std::expected<void, std::error_code> touch(std::filesystem::path const&);

// Where a file is and its state there: the device and inode are the same for every name of one
// file, while the size and the last write (nanoseconds since the Unix epoch, negative before it)
// change as it is written.
struct FileIdentity {
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    std::uint64_t size = 0;
    std::int64_t modified_ns = 0;
    bool operator==(FileIdentity const&) const = default;
};

// The identity of what a path names, links followed, when it is a regular file.
[[nodiscard]] std::optional<FileIdentity> regular_file_identity(std::filesystem::path const&);
// The identity of an open file.
[[nodiscard]] std::optional<FileIdentity> open_file_identity(int fd);

// Whether this process, as the ids it runs with, may write to the file or folder (to a folder:
// add entries to it), links followed: nothing, or the error that says why not.
[[nodiscard]] std::expected<void, std::error_code> check_writable(std::filesystem::path const&);

// Writes `bytes` into the file at `path` itself, in place of what it held: for a file the process
// may write where it may not make a new one. Only a regular file that has no other name is written,
// opened without waiting and without following a link at `path`; anything else there, a link or
// nothing at all, is left alone and gives false.
[[nodiscard]] std::expected<bool, std::error_code> overwrite_sole_file(
    std::filesystem::path const& path, std::string_view bytes);

} // namespace platform
