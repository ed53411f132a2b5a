#pragma once

#include <atomic>
#include <cstdint>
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

// "No such file or directory (os error 2)" for a system error; the error's own text otherwise.
[[nodiscard]] std::string io_error_text(std::error_code);

// Moves a file or folder, replacing a file already at the destination.
[[nodiscard]] std::expected<void, std::error_code> rename_file(
    std::filesystem::path const& from, std::filesystem::path const& to);

// The atomic write of any target path. On failure the target is unchanged and the temporary
// sibling may stay behind; the message is the failed step's `io_error_text`.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(
    std::filesystem::path const& target, std::string_view bytes);

// The atomic write of a file in the data folder.
[[nodiscard]] std::expected<void, std::string> write_data_file(std::string_view name, std::string_view bytes);

// Writes `text` as one JSON string ("0.2.0" becomes the seven bytes "0.2.0" with its quotes).
[[nodiscard]] std::expected<void, std::string> write_data_json(std::string_view name, std::string_view text);

// The string held by a data-folder file that holds exactly one JSON string; the empty string
// for anything else, a missing file included.
[[nodiscard]] std::string read_data_string(std::string_view name);

// The whole file, or nothing when it cannot be read.
[[nodiscard]] std::optional<std::string> read_file(std::filesystem::path const&);

// The whole file, or the system's error; a file of more than `max_bytes` is refused with
// `std::errc::file_too_large` before anything is read, so a file chosen by the user cannot
// exhaust memory.
[[nodiscard]] std::expected<std::string, std::error_code> read_file_limited(
    std::filesystem::path const&, std::uint64_t max_bytes);

} // namespace core
