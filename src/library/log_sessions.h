#pragma once

#include "library/history_entry.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

// Cutting one client log into play sessions.
namespace library {

// The run of ASCII digits at the start of the text as a number; 0 when there is none or when it
// does not fit in 64 bits.
[[nodiscard]] std::uint64_t leading_number(std::string_view text);

// What follows the first occurrence of `marker` (exact, case-sensitive), or none.
[[nodiscard]] std::optional<std::string_view> text_after(std::string_view line, std::string_view marker);

// The UTC Unix time of the stamp in a line's first 19 bytes ("2024-01-15T10:30:45"): six signed
// decimal fields at fixed places, separators not looked at, ranges not checked (minute 75 is an
// hour and a quarter). None when the line is shorter or a field is not a number.
[[nodiscard]] std::optional<std::int64_t> line_time(std::string_view line);

// Reads one log front to back. The log's bytes come in blocks that each end with a line's "\n",
// except that the last block of the log may end without one.
// A copy holds the whole state of the reading, so a log that grows can be read on from where a
// copy was left.
class LogSessionReader {
public:
    void read_lines(std::string_view block);
    // Hands over the sessions closed so far, in the order they were closed; reading goes on.
    [[nodiscard]] std::vector<HistoryEntry> take_closed();
    // Closes a session still open at the time of the log's last stamped line, and hands over
    // every session in the order they were closed.
    [[nodiscard]] std::vector<HistoryEntry> finish();

private:
    void read_marked_line(std::string_view line);
    void close_open_session(std::int64_t end);

    std::optional<HistoryEntry> m_open;
    std::int64_t m_last_time = 0;
    std::vector<HistoryEntry> m_closed;
    std::vector<std::size_t> m_hits;
};

// The sessions of one whole log.
[[nodiscard]] std::vector<HistoryEntry> read_log_sessions(std::string_view log);

} // namespace library
