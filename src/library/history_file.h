#pragma once

#include "library/history_entry.h"
#include "library/player_logs.h"
#include "platform/files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "history.json": a JSON array of entries, each an object with the keys in field order, indented
// by two spaces. It is read and written an entry at a time, so that a history of any length costs
// little memory.
namespace library {

// Far above a lifetime of play (an entry takes about 200 bytes); a larger file is not read.
inline constexpr std::uint64_t MAX_HISTORY_FILE_BYTES = 256ull << 20;

// Reads history text piece by piece and checks it as a whole as it goes, as strictly as the
// program's JSON reader: one array of objects, no key twice in an entry, values of the right kind
// for the seven keys (other keys ignored), valid UTF-8, nothing but white space after the array.
class HistoryTextReader {
public:
    // Hands over each entry as soon as it is read, with its place in the array (from 0). Entries
    // before a fault are handed over too: the text counts as malformed as a whole all the same.
    using Each = std::function<void(HistoryEntry&&, std::uint64_t index)>;

    explicit HistoryTextReader(Each);
    // The next piece of the text; false once the text is malformed.
    bool feed(std::string_view piece);
    // The end of the text; false when the text is malformed or incomplete.
    [[nodiscard]] bool finish();

private:
    bool element_ended();

    enum class State { BeforeArray, FirstElement, Element, AfterArray, Malformed };
    Each m_each;
    State m_state = State::BeforeArray;
    std::string m_element;
    std::size_t m_depth = 0;
    bool m_in_string = false;
    bool m_escaped = false;
    std::uint64_t m_index = 0;
};

enum class HistoryFileState {
    // No file, or something under the name that holds no history (a folder, a pipe).
    Missing,
    Read,
    // Unreadable, too large or malformed: the history counts as empty, and the file is kept
    // aside before it is replaced.
    Damaged,
};

struct HistoryFileRead {
    HistoryFileState state = HistoryFileState::Missing;
    // What was read, when a file was.
    std::optional<platform::FileIdentity> identity;
    std::uint64_t entries = 0;
};

// Reads "history.json" through a HistoryTextReader with `each`. Only a regular file is read and
// opening it never waits. Blocks for the file work.
[[nodiscard]] HistoryFileRead read_history_entries(std::filesystem::path const&, HistoryTextReader::Each const&);

// The entries of a history file; empty when it is missing, unreadable or malformed in any way.
[[nodiscard]] std::vector<HistoryEntry> read_history_file(std::filesystem::path const&);

// Whether the bytes are a well-formed history text.
[[nodiscard]] bool reads_as_history(std::string_view bytes);

// Writes the file form entry by entry into `out`, which the caller may empty between entries.
class HistoryTextWriter {
public:
    explicit HistoryTextWriter(std::string& out);
    void add(HistoryEntry const&);
    // Closes the array; an empty history is "[]".
    void finish();

private:
    std::string& m_out;
    bool m_empty = true;
};

// The file form of a whole history.
[[nodiscard]] std::string history_file_text(std::vector<HistoryEntry> const&);

} // namespace library
