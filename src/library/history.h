#pragma once

#include "core/clock.h"
#include "library/history_entry.h"
#include "library/history_file.h"
#include "library/history_summary.h"
#include "library/player_logs.h"
#include "platform/environment.h"
#include "platform/files.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

// The play history: the game sessions read out of the game client's own logs, kept in
// "history.json" so that sessions whose logs the client has deleted are not forgotten.
namespace library {

inline constexpr char const* HISTORY_FILE = "history.json";

// How long a change to the history may wait before "history.json" takes it in, while the logs it
// came from are still there: rewriting a long history whenever the session under way gains a line
// would cost far more than reading that line. A change waits no longer once such a log is gone.
inline constexpr std::chrono::minutes HISTORY_WRITE_DELAY { 5 };

// What one scan did, for tests and benchmarks.
struct ScanWork {
    LogWork logs;
    bool history_read = false;
    bool history_written = false;
};

// The history of one log folder and one history file, kept up to date by scans that read only
// what changed in the logs since the last one. Memory holds the sessions of the logs it has read,
// figures per game and the newest sessions, never the whole file. Any thread; scans and flushes
// of one object run one at a time.
class PlayHistory {
public:
    PlayHistory(std::filesystem::path log_folder, std::filesystem::path file, core::Clock const& = core::system_clock());

    // Merges what the logs found into the history: a session already there (the same `jobId` and
    // `start`, first match) is replaced whole when its `end`, `universeId` or `userId` differ,
    // else kept as it was first recorded; a new one is added. The history is ordered by `start`
    // once anything changed, else it keeps the order of the file. "history.json" is read at the
    // first scan and whenever someone else replaced it; it is written when the first scan changes
    // the history, when a log whose sessions it has not taken in yet is gone, and once the oldest
    // change is HISTORY_WRITE_DELAY old. A damaged file counts as empty and is kept as
    // "history.json.unreadable" before it is replaced. Never fails; blocks for the file work.
    [[nodiscard]] HistorySummary scan();
    // Writes a change that "history.json" has not taken in yet, now.
    void flush();
    [[nodiscard]] ScanWork last_work() const;

    [[nodiscard]] std::filesystem::path const& log_folder() const { return m_log_folder; }
    [[nodiscard]] std::filesystem::path const& file() const { return m_file; }

private:
    struct SessionKey {
        std::string jobId;
        std::int64_t start;
        bool operator==(SessionKey const&) const = default;
    };
    struct SessionKeyHash {
        std::size_t operator()(SessionKey const&) const;
    };
    using KeySet = std::unordered_set<SessionKey, SessionKeyHash>;

    // An entry that the logs have named, held whole: only these can still change.
    struct Held {
        HistoryEntry entry;
        std::uint64_t place = 0;
        // The entry's index in "history.json", when the file holds it.
        std::optional<std::uint64_t> file_index;
    };

    // Reads the file: its entries with the keys in `wanted` are held from now on, the others go
    // into the figures. `fresh` forgets what was held; else the file must be the one read last.
    void read_file(KeySet const& wanted, bool fresh);
    bool merge(std::vector<HistoryEntry const*> const& found);
    bool write();
    [[nodiscard]] HistorySummary summary();

    std::filesystem::path m_log_folder;
    std::filesystem::path m_file;
    core::Clock const& m_clock;
    mutable std::mutex m_mutex;
    PlayerLogs m_logs;
    ScanWork m_work;

    // "history.json" as last read or written.
    bool m_loaded = false;
    HistoryFileState m_file_state = HistoryFileState::Missing;
    std::optional<platform::FileIdentity> m_file_identity;
    std::uint64_t m_file_entries = 0;
    bool m_file_sorted = true;
    // The entries of the file that are not held, as figures only.
    HistoryFigures m_frozen;
    std::optional<std::int64_t> m_frozen_latest_start;

    std::vector<Held> m_held;
    std::unordered_map<SessionKey, std::size_t, SessionKeyHash> m_held_index;
    std::uint64_t m_next_place = 0;
    // Since the file was read; the history is then in start order.
    bool m_changed = false;
    // Changed since the file was written.
    std::optional<std::chrono::steady_clock::time_point> m_unwritten_since;
    std::optional<HistorySummary> m_summary;
};

// The play history of the client's log folder (LOCALAPPDATA of `environment`) and the data
// folder's "history.json", scanned by the one PlayHistory of the process.
[[nodiscard]] HistorySummary scan_history(platform::Environment const& = platform::process_environment());

// Writes what the process's history has not written yet; for the end of the program.
void flush_history();

} // namespace library
