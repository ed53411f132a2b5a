#pragma once

#include "library/history_entry.h"

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

// What the commands that show the play history take from it: figures per game, the newest
// sessions, the newest user and server. They are gathered entry by entry, so that no reply needs
// the whole history in memory.
namespace library {

// The newest sessions the home page lists.
inline constexpr std::size_t RECENT_SESSIONS = 6;

// One game's figures over the sessions that name its universe.
struct PlayedGame {
    std::uint64_t universeId = 0;
    // Of the newest session that started at or after the epoch; both 0 when there is none.
    std::uint64_t placeId = 0;
    std::int64_t lastPlayed = 0;
    // Seconds, each session counting max(end - start, 0); the sums are held at the ends of their
    // ranges rather than wrapping.
    std::int64_t playtime = 0;
    std::uint32_t sessions = 0;
    bool operator==(PlayedGame const&) const = default;
};

struct HistorySummary {
    // Every universe that a session names, in the order the history first names them.
    std::vector<PlayedGame> games;
    // The newest sessions that name a universe, newest first; at most RECENT_SESSIONS.
    std::vector<HistoryEntry> recent;
    // Of the newest session that names a user; 0 when none does.
    std::uint64_t newest_user = 0;
    // Of the newest session that names a server; none when none does.
    std::optional<std::string> newest_server;
    bool operator==(HistorySummary const&) const = default;
};

// max(end - start, 0), held at the top of the range rather than wrapping.
[[nodiscard]] std::int64_t session_duration(HistoryEntry const&);

// Adds to a sum of durations or counts, held at the top of the range rather than wrapping.
template<class T> void add_saturating(T& sum, T value)
{
    if (__builtin_add_overflow(sum, value, &sum))
        sum = std::numeric_limits<T>::max();
}

// Where an entry stands in the history: `place` is its index in the list as it stands (entries
// added later get higher ones). A history that keeps the order of a file out of order is ordered
// by place alone; every other is ordered by start, then by place.
struct HistoryRank {
    std::int64_t start = 0;
    std::uint64_t place = 0;
};

// The figures of a history fed one entry at a time, in any order, for either of its two orders.
class HistoryFigures {
public:
    void add(HistoryEntry const&, HistoryRank);
    [[nodiscard]] HistorySummary summary(bool by_start) const;

private:
    struct Game {
        std::int64_t playtime = 0;
        std::uint32_t sessions = 0;
        std::optional<HistoryRank> newest;
        std::uint64_t newest_place = 0;
        HistoryRank first_by_start;
        HistoryRank first_by_place;
    };

    // The newest entries in one order.
    struct Newest {
        bool by_start = true;
        std::vector<std::pair<HistoryRank, HistoryEntry>> recent;
        std::optional<std::pair<HistoryRank, std::uint64_t>> user;
        std::optional<std::pair<HistoryRank, std::string>> server;
        void add(HistoryEntry const&, HistoryRank);
    };

    std::unordered_map<std::uint64_t, Game> m_games;
    Newest m_by_start { true, {}, {}, {} };
    Newest m_by_place { false, {}, {}, {} };
};

} // namespace library
