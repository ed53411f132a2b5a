#pragma once

#include "platform/folder_tree.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>

// Replacing and reading the program's files. Every file the program writes is replaced whole: the
// new bytes go to a temporary sibling that this process holds while it writes, and the sibling is
// then moved over the target, so a reader (or a crash) only ever sees the old file or the new one.
// Nothing below the root of the place is reached through a link. Any thread.
namespace core {

// Process-wide counter that makes each temporary sibling's name unique within the process; the
// process id makes it unique among copies of the program. Only ever advanced.
extern std::atomic<std::uint64_t> TEMP_FILE_SEQ;

// "settings.json" with process 4120 and counter 7 becomes "settings.4120-7.tmp".
[[nodiscard]] std::filesystem::path temp_sibling_path(
    std::filesystem::path const& target, std::uint32_t process_id, std::uint64_t n);

// State files are small. One far larger is refused rather than parsed: every command that reads it
// would otherwise hold up the window for seconds.
inline constexpr std::size_t MAX_STATE_FILE_BYTES = 4 * 1024 * 1024;

// Tells whether the bytes of a file read as what the file's reader expects.
using ReadCheck = std::function<bool(std::string_view bytes)>;

// One kind of file the program keeps, as its reader takes it. Its writer keeps to the same rule,
// so that whatever a save leaves behind reads back: nothing is ever saved, reported as saved, and
// then read as the defaults.
struct RecordRule {
    // Names the file in messages, as "The overlay settings".
    std::string what;
    // The reader reads no further; a save of more is refused.
    std::size_t max_bytes = MAX_STATE_FILE_BYTES;
    // Whether bytes within the limit read as the record. A file in the target's place that does not
    // is kept (see `replace_file`). Empty for a file whose content is not checked (a file of the
    // client's, a desktop entry): what stands in its place is simply replaced.
    ReadCheck readable;
};

// The rule of a file that the program does not read back as a record of its own (a mod's file, a
// file of the client's): any size, and whatever stands in its place is replaced.
[[nodiscard]] RecordRule const& unchecked_file();

// Nothing when `bytes` are within the rule's limit; otherwise why a save of them is refused, as
// "The overlay settings would take 4.6 MB, more than the 4 MB Vask can read back, so nothing was
// saved."
[[nodiscard]] std::expected<void, std::string> record_fits(RecordRule const&, std::string_view bytes);

// What a replacement writes: the bytes, or a fill for content too large to build in memory first
// (which keeps to the rule's limit itself).
using Content = std::variant<std::string_view, platform::FillFile>;

// The one write of every file: `content` goes into a temporary sibling of `target` (created
// exclusively and held, see platform::HeldFile), which is then moved over the target. Bytes over
// the rule's limit are refused with `record_fits`'s message and nothing changes. What stands in the
// target's place and the rule's reader cannot take is kept beside it first, under the first free
// of its `unreadable_aside` names (so that no kept entry is ever replaced, nor stands in the way):
// the entry itself, moved aside (a folder, a pipe, a file of this name alone), or a copy of a file
// that has other names too, so that what is kept never is another name of a file elsewhere. A
// link there is no one's data and is replaced itself. With `Durability::Synced` the file and the
// move reach the disk before this returns, and a folder that fails to say so fails the call,
// although the new file is in place. On any other failure the target is unchanged (what was moved
// aside is moved back) and nothing is left behind; the message is the failed step's
// `io_error_text`.
[[nodiscard]] std::expected<void, std::string> replace_file(platform::TreePath const& target, Content const& content,
    RecordRule const& rule, platform::NewFile options = { .durability = platform::Durability::Synced });

// The one read of the program's own files: the regular file at `place` whole, reached without
// following a link below the root and opened without waiting; nothing when nothing is there; or
// why its reader cannot have it, as a short text ("Not a regular file", "File too large: a state
// file holds at most 4 MB", or the system's `io_error_text`). Nothing past the rule's limit is read.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> read_record_file(
    platform::TreePath const& place, RecordRule const&);

// Keeps a copy of the regular file at `place` under the first free of its `unreadable_aside` names,
// unless one of them holds the same bytes already, when the rule's reader cannot take it, and
// leaves the file itself where it is: for a record that must not be replaced until the player has
// chosen what to do. Where such a copy is kept now; nothing when there is nothing to keep (nothing
// there, a link, a folder, or a file that reads); the reason when the copy could not be made.
[[nodiscard]] std::expected<std::optional<platform::TreePath>, std::string> keep_copy_if_unreadable(
    platform::TreePath const& place, RecordRule const&);

// What becomes of what stands in `target`'s place when a file is moved over it under `rule`: there
// is nothing; it goes (a link, a file the rule's reader takes, a file whose other names keep it
// anyway, of which a copy is first kept aside: why not, when the copy could not be made); or it
// must be kept, moved aside under a free `unreadable_aside` name of the target (a file of this name
// alone, a folder, a pipe).
enum class Displaced { Nothing, Goes, KeptAside };
[[nodiscard]] std::expected<Displaced, std::string> displaced_by(platform::TreePath const& target, RecordRule const&);

// How many unreadable entries of one place are kept beside it at most.
inline constexpr unsigned MAX_KEPT_ASIDE = 1000;

// The names under which what could not be read in a place is kept beside it, each kept entry under
// a name of its own, never over an earlier one: "<name>.unreadable" for the first (n = 1), then
// "<name>.unreadable-2", "<name>.unreadable-3", ...
[[nodiscard]] platform::TreePath unreadable_aside(platform::TreePath const& place, unsigned n = 1);

// Moves the entry at `place`, whatever it is, to the first of its free `unreadable_aside` names, and
// gives that name.
[[nodiscard]] std::expected<platform::TreePath, std::error_code> move_aside(platform::TreePath const& place);

// What a data-folder file that holds one JSON string takes ("seen-version.json", "cloud-undo.json").
[[nodiscard]] RecordRule string_record_rule(std::string_view name);

// Writes `text` as one JSON string into the data-folder file `name` ("0.2.0" becomes the seven
// bytes "0.2.0" with its quotes).
[[nodiscard]] std::expected<void, std::string> write_data_json(std::string_view name, std::string_view text);

// The string held by a data-folder file that holds exactly one JSON string; the empty string
// for anything else, a missing file included.
[[nodiscard]] std::string read_data_string(std::string_view name);

} // namespace core
