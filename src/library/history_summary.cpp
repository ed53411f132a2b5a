/*
 * Gathers figures per game and the newest sessions, user and server from entries that may arrive
 * in any order. HistoryFigures::add updates everything for both history orders at once, and
 * summary later picks one of them. Both rest on later(), which compares ranks by start and then
 * place, or by place alone.
 */
#include "library/history_summary.h"

#include <algorithm>
#include <limits>

namespace library {

namespace {

bool later(HistoryRank a, HistoryRank b, bool by_start)
{
    if (by_start && a.start != b.start)
        return a.start > b.start;
    return a.place > b.place;
}

} // namespace

std::int64_t session_duration(HistoryEntry const& entry)
{
    std::int64_t duration = 0;
    // The difference can overflow when the times lie far apart: a start at the lowest value with
    // an end of 1 gives the maximum, and the reverse gives 0.
    if (__builtin_sub_overflow(entry.end, entry.start, &duration))
        return entry.end > entry.start ? std::numeric_limits<std::int64_t>::max() : 0;
    return std::max<std::int64_t>(duration, 0);
}

void HistoryFigures::Newest::add(HistoryEntry const& entry, HistoryRank rank)
{
    if (entry.universeId != 0 && (recent.size() < RECENT_SESSIONS || later(rank, recent.back().first, by_start))) {
        // `recent` is kept newest first, so the entry goes before the first one it is later than.
        // With six kept, the list grows to seven for a moment and then loses its oldest.
        auto const at = std::find_if(
            recent.begin(), recent.end(), [&](auto const& kept) { return later(rank, kept.first, by_start); });
        recent.insert(at, { rank, entry });
        if (recent.size() > RECENT_SESSIONS)
            recent.pop_back();
    }
    if (entry.userId != 0 && (!user || later(rank, user->first, by_start)))
        user = { rank, entry.userId };
    if (!entry.serverIp.empty() && (!server || later(rank, server->first, by_start)))
        server = { rank, entry.serverIp };
}

void HistoryFigures::add(HistoryEntry const& entry, HistoryRank rank)
{
    // These come before the universe check because a session without a universe can still name the
    // newest user or server.
    m_by_start.add(entry, rank);
    m_by_place.add(entry, rank);
    if (entry.universeId == 0)
        return;
    auto [at, added] = m_games.try_emplace(entry.universeId);
    Game& game = at->second;
    if (added) {
        game.first_by_start = rank;
        game.first_by_place = rank;
    } else {
        // Entries may come in any order, so an earlier rank than the one kept moves the game's
        // first appearance back.
        if (later(game.first_by_start, rank, true))
            game.first_by_start = rank;
        if (later(game.first_by_place, rank, false))
            game.first_by_place = rank;
    }
    add_saturating(game.playtime, session_duration(entry));
    add_saturating(game.sessions, std::uint32_t { 1 });
    // Walking the history in order, a session that starts at or after the newest so far (0 at
    // first) becomes the newest: the last of equal starts wins, and none before the epoch counts.
    if (entry.start >= 0 && (!game.newest || later(rank, *game.newest, true))) {
        game.newest = rank;
        game.newest_place = entry.placeId;
    }
}

HistorySummary HistoryFigures::summary(bool by_start) const
{
    HistorySummary summary;
    std::vector<std::pair<HistoryRank, PlayedGame>> games;
    games.reserve(m_games.size());
    for (auto const& [universe, game] : m_games) {
        PlayedGame played { universe, game.newest_place, game.newest ? game.newest->start : 0, game.playtime, game.sessions };
        games.emplace_back(by_start ? game.first_by_start : game.first_by_place, played);
    }
    // The map has no useful order. Swapping the arguments of later() sorts by first appearance,
    // earliest first.
    std::sort(games.begin(), games.end(), [&](auto const& a, auto const& b) { return later(b.first, a.first, by_start); });
    for (auto& game : games)
        summary.games.push_back(game.second);
    auto const& newest = by_start ? m_by_start : m_by_place;
    for (auto const& kept : newest.recent)
        summary.recent.push_back(kept.second);
    summary.newest_user = newest.user ? newest.user->second : 0;
    if (newest.server)
        summary.newest_server = newest.server->second;
    return summary;
}

} // namespace library
