#pragma once

#include "library/history_entry.h"
#include "library/log_sessions.h"
#include "platform/files.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// The client's player logs as far as they have been read: each log is read once, and a log that
// grows is read on from where it was left, so that looking again costs what the logs gained.
namespace library {

// What a look at the logs did, for tests and benchmarks.
struct LogWork {
    std::size_t logs_read = 0;
    std::uint64_t bytes_read = 0;
};

class PlayerLogs {
public:
    struct Sessions {
        // Every session of every player log, as reading each log whole would find them: logs in
        // the folder listing's order, sessions in the order they closed. Valid until the next look.
        std::vector<HistoryEntry const*> found;
        // Whether a log read before has gone, shrunk or been replaced since the last look: what it
        // held may now live nowhere but in the history.
        bool lost = false;
    };

    // Lists the folder (the relative folder when empty) and reads what changed in each player log
    // (a name with "_Player_", without "CrashHandler", ending in ".log"): a new or replaced log
    // whole, a grown one from where it was left, an unchanged one not at all. A log that cannot be
    // read to its end, or holds a line longer than the client ever writes, finds nothing. Never
    // fails; blocks for the file work.
    [[nodiscard]] Sessions look(std::filesystem::path const& folder, LogWork&);

private:
    struct Log {
        // A log whose identity is unchanged is not read again.
        platform::FileIdentity identity;
        // Bytes read through the last complete line; the rest is read again when the log grows.
        std::uint64_t offset = 0;
        // The last bytes before `offset`, to tell a log that grew from one written anew.
        std::string before_offset;
        // The reading after the line that ends at `offset`.
        LogSessionReader reader;
        // The sessions closed by the complete lines, then those that the unfinished last line and
        // the end of the log close.
        std::vector<HistoryEntry> closed;
        std::vector<HistoryEntry> ending;
    };

    enum class Reading { Failed, Continued, Anew };
    // Brings `log` up to date with the file, read on from where it was left when `continuing` and
    // the log only grew since; Failed when it cannot be read to its end.
    Reading read(std::filesystem::path const&, Log&, bool continuing, LogWork&);

    std::unordered_map<std::string, Log> m_logs;
    std::string m_buffer;
};

} // namespace library
