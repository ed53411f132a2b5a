#pragma once

#include "platform/folder_tree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

// Replacing and reading the program's state files. Every file of the data folder is replaced
// whole: the new bytes go to a temporary sibling, reach the disk, and the sibling is then moved
// over the target, so a reader (or a crash) only ever sees the old file or the new one.
namespace core {

// Process-wide counter that makes each temporary sibling's name unique within the process; the
// process id makes it unique among copies of the program. Only ever advanced.
extern std::atomic<std::uint64_t> TEMP_FILE_SEQ;

// "settings.json" with process 4120 and counter 7 becomes "settings.4120-7.tmp".
[[nodiscard]] std::filesystem::path temp_sibling_path(
    std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t n);

// The names of the temporary siblings of one target, in the form above, each with a new number.
[[nodiscard]] platform::NameSource temp_sibling_names(std::filesystem::path const& target);

// "No such file or directory (os error 2)" for a system error; the error's own text otherwise.
[[nodiscard]] std::string io_error_text(std::error_code);

// Moves a file or folder, replacing a file already at the destination.
[[nodiscard]] std::expected<void, std::error_code> rename_file(
    std::filesystem::path const& from, std::filesystem::path const& to);

// Tells whether the bytes of a file read as what the file's reader expects.
using ReadCheck = std::function<bool(std::string_view bytes)>;

// The atomic write of any target path. On failure the target is unchanged, the temporary sibling
// is removed, and the message is the failed step's `io_error_text`.
//
// With `readable`, a regular file at the target that does not pass it (or cannot be read at all)
// is first kept as "<target>.unreadable": its reader took it for the defaults, so without this the
// write would silently drop whatever the user had in it. Once the target is replaced it reads
// again, so a damaged file is set aside only once. When it cannot be kept, nothing is written.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(
    std::filesystem::path const& target, std::string_view bytes, ReadCheck const& readable = {});
// The same for a place below a root, reached without following any link below it. With
// `Durability::Plain` neither the file nor the move is flushed to the disk (for files that can be
// made again).
[[nodiscard]] std::expected<void, std::string> write_file_atomic(platform::TreePath const& target,
    std::string_view bytes, ReadCheck const& readable = {},
    platform::NewFile options = { .durability = platform::Durability::Synced });

// Whether the bytes are one strict JSON value (the least every state file must be).
[[nodiscard]] bool reads_as_json(std::string_view bytes);

// The atomic write of a file in the data folder, keeping the file it replaces when that does not
// pass `readable`.
[[nodiscard]] std::expected<void, std::string> write_data_file(
    std::string_view name, std::string_view bytes, ReadCheck const& readable = reads_as_json);

// Writes `text` as one JSON string ("0.2.0" becomes the seven bytes "0.2.0" with its quotes).
[[nodiscard]] std::expected<void, std::string> write_data_json(std::string_view name, std::string_view text);

// The string held by a data-folder file that holds exactly one JSON string; the empty string
// for anything else, a missing file included.
[[nodiscard]] std::string read_data_string(std::string_view name);

// State files are small. One far larger is refused rather than parsed: every command that reads it
// would otherwise hold up the window for seconds.
inline constexpr std::size_t MAX_STATE_FILE_BYTES = 4 * 1024 * 1024;

// A state file whole, or why it cannot be had, as a short text ("Not a regular file", "File too
// large: a state file holds at most 4 MB", or the system's `io_error_text`). Only a regular file is
// read, opening never waits, and nothing past MAX_STATE_FILE_BYTES is read.
[[nodiscard]] std::expected<std::string, std::string> read_state_file(std::filesystem::path const&);

// The same, without the reason: the whole file, or nothing when it cannot be had.
[[nodiscard]] std::optional<std::string> read_file(std::filesystem::path const&);

// The whole file, or the system's error; a file of more than `max_bytes` is refused with
// `std::errc::file_too_large` before anything is read, so a file chosen by the user cannot
// exhaust memory. Only a regular file is read and opening never waits (see platform::RegularFile).
[[nodiscard]] std::expected<std::string, std::error_code> read_file_limited(
    std::filesystem::path const&, std::uint64_t max_bytes);

} // namespace core
