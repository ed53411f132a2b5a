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

// The atomic write of any target path. On failure the target is unchanged, the temporary sibling
// is removed, and the message is the failed step's `io_error_text`. Records of the program go
// through `write_record` instead, which keeps to what their reader takes.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(std::filesystem::path const& target, std::string_view bytes);

// Tells whether the bytes of a file read as what the file's reader expects.
using ReadCheck = std::function<bool(std::string_view bytes)>;

// Whether the bytes are one strict JSON value (the least every state file must be).
[[nodiscard]] bool reads_as_json(std::string_view bytes);

// State files are small. One far larger is refused rather than parsed: every command that reads it
// would otherwise hold up the window for seconds.
inline constexpr std::size_t MAX_STATE_FILE_BYTES = 4 * 1024 * 1024;

// One kind of record the program keeps on disk, as its reader takes it. Its writer keeps to the
// same rule, so that whatever a save leaves behind reads back: nothing is ever saved, reported as
// saved, and then read as the defaults.
struct RecordRule {
    // Names the record in messages, as "The overlay settings".
    std::string what;
    // The reader reads no further; a save of more is refused.
    std::size_t max_bytes = MAX_STATE_FILE_BYTES;
    // Whether bytes within the limit read as the record.
    ReadCheck readable = reads_as_json;
};

// Puts a file's content into the open temporary sibling `descriptor`, piece by piece; for content
// too large to be built in memory first.
using ContentWriter = std::function<std::expected<void, std::error_code>(int descriptor)>;

// `write_file_atomic` with the content that `write` produces. With `keep`, a file in the target's
// place that the rule's reader cannot take is kept first, as `write_record` does; the writer keeps
// to the rule's limit itself.
[[nodiscard]] std::expected<void, std::string> write_file_atomic_with(
    std::filesystem::path const& target, ContentWriter const& write, RecordRule const* keep = nullptr);

// `write_file_atomic` for a place below a root, reached without following any link below it. With
// `Durability::Plain` neither the file nor the move is flushed to the disk (for files that can be
// made again). `keep` as for `write_file_atomic_with`.
[[nodiscard]] std::expected<void, std::string> write_file_atomic(platform::TreePath const& target,
    std::string_view bytes, RecordRule const* keep = nullptr,
    platform::NewFile options = { .durability = platform::Durability::Synced });

// The record's file whole, or why its reader cannot have it, as a short text ("Not a regular
// file", "File too large: a state file holds at most 4 MB", or the system's `io_error_text`). Only
// a regular file is read, opening never waits, and nothing past the rule's limit is read.
[[nodiscard]] std::expected<std::string, std::string> read_record_file(
    std::filesystem::path const&, RecordRule const&);

// Nothing when `bytes` are within the rule's limit; otherwise why a save of them is refused, as
// "The overlay settings would take 4.6 MB, more than the 4 MB Vask can read back, so nothing was
// saved."
[[nodiscard]] std::expected<void, std::string> record_fits(RecordRule const&, std::string_view bytes);

// A regular file at `path` that the rule's reader cannot take (too large, not `readable`, or not
// readable at all) is kept as "<path>.unreadable", replacing an older copy: its reader took it for
// the defaults, so whatever replaces it would otherwise silently drop what the user had in it.
// Nothing there, a folder or a pipe is left alone. Fails when the file cannot be kept.
[[nodiscard]] std::expected<void, std::string> keep_unreadable(std::filesystem::path const&, RecordRule const&);

// The save of a record. Bytes over the rule's limit are refused with `record_fits`'s message and
// nothing changes. Otherwise a file in the target's place that the reader cannot take is kept
// first (`keep_unreadable`; when it cannot be kept, nothing is written), and the target is then
// replaced atomically. Once replaced it reads again, so a damaged file is kept aside only once.
[[nodiscard]] std::expected<void, std::string> write_record(
    std::filesystem::path const& target, std::string_view bytes, RecordRule const&);

// `write_record` of a file in the data folder.
[[nodiscard]] std::expected<void, std::string> write_data_file(
    std::string_view name, std::string_view bytes, RecordRule const&);

// What a data-folder file that holds one JSON string takes ("seen-version.json", "cloud-undo.json").
[[nodiscard]] RecordRule string_record_rule(std::string_view name);

// Writes `text` as one JSON string ("0.2.0" becomes the seven bytes "0.2.0" with its quotes).
[[nodiscard]] std::expected<void, std::string> write_data_json(std::string_view name, std::string_view text);

// The string held by a data-folder file that holds exactly one JSON string; the empty string
// for anything else, a missing file included.
[[nodiscard]] std::string read_data_string(std::string_view name);

// `read_record_file` with the limit of state files.
[[nodiscard]] std::expected<std::string, std::string> read_state_file(std::filesystem::path const&);

// The same, without the reason: the whole file, or nothing when it cannot be had.
[[nodiscard]] std::optional<std::string> read_file(std::filesystem::path const&);
[[nodiscard]] std::optional<std::string> read_file(std::filesystem::path const&, RecordRule const&);

// The whole file, or the system's error; a file of more than `max_bytes` is refused with
// `std::errc::file_too_large` before anything is read, so a file chosen by the user cannot
// exhaust memory. Only a regular file is read and opening never waits (see platform::RegularFile).
[[nodiscard]] std::expected<std::string, std::error_code> read_file_limited(
    std::filesystem::path const&, std::uint64_t max_bytes);

} // namespace core
