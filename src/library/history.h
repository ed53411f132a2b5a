#pragma once

#include "platform/environment.h"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// The play history: the game sessions read out of the game client's own logs, kept in
// "history.json" so that sessions whose logs the client has deleted are not forgotten.
namespace library {

struct HistoryEntry {
    // The game server joined; with `start` it names the session.
    std::string jobId;
    std::uint64_t placeId = 0;
    // 0 until the log names the universe, the user or the server.
    std::uint64_t universeId = 0;
    std::string serverIp;
    std::uint64_t userId = 0;
    // Unix seconds of the join and of the line that ended the session.
    std::int64_t start = 0;
    std::int64_t end = 0;
    bool operator==(HistoryEntry const&) const = default;
};

inline constexpr char const* HISTORY_FILE = "history.json";

// Reads every player log of the client's log folder (LOCALAPPDATA from `environment`), merges
// the sessions into "history.json" of the data folder and returns the history: sorted by `start`
// when this call changed it (the file is then rewritten), else exactly as the file held it.
// Never fails: what cannot be read counts as absent. Blocks for the file work; any thread, and
// calls may overlap (each writes through its own temporary file; the last move wins).
[[nodiscard]] std::vector<HistoryEntry> scan_history(
    platform::Environment const& environment = platform::process_environment());

// The same over a given log folder and history file.
[[nodiscard]] std::vector<HistoryEntry> scan_history_in(
    std::filesystem::path const& log_folder, std::filesystem::path const& history_file);

// The server address of the newest session that names one, walking back from the end of the
// history; nothing when no session does.
[[nodiscard]] std::optional<std::string> newest_server_ip(std::vector<HistoryEntry> const& history);

// Folds the sessions found in the logs into the history, in order: a session already present
// (same `jobId` and `start`, first match) is replaced in place when its `end`, `universeId` or
// `userId` differ, else kept as stored; a new one is appended. Returns whether anything changed.
bool merge_sessions(std::vector<HistoryEntry>& history, std::vector<HistoryEntry> const& found);

} // namespace library
