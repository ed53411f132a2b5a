#pragma once

#include <cstdint>
#include <string>

namespace library {

// One game session read out of the client's logs.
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

} // namespace library
