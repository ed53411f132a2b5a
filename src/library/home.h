#pragma once

#include "core/clock.h"
#include "library/history.h"
#include "library/web_api.h"
#include "platform/environment.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// The home page's own games: played ones from the history, favourites from the settings, their
// details from the platform through "games.json", the newest sessions and the totals.
namespace library {

struct HomeGame {
    std::uint64_t universeId = 0;
    // The cached start place, else the place of the newest session.
    std::uint64_t placeId = 0;
    std::string name;
    std::string creator;
    std::string description;
    std::string icon;
    std::string banner;
    // `start` of the newest session; 0 when never played.
    std::int64_t lastPlayed = 0;
    std::int64_t playtime = 0;
    std::uint32_t sessions = 0;
    bool favourite = false;
};

// Games asked for in one round of details, icons and banners.
inline constexpr std::size_t HOME_BATCH = 50;
// Cached details older than this are asked for again.
inline constexpr std::int64_t GAME_FRESH_SECONDS = 86400;
inline constexpr std::size_t RECENT_SESSIONS = 6;

// The played games (sessions with a universe only) and the favourites, one entry per universe,
// in the order first met: history first, then favourites. Durations and sums are held at the
// ends of their ranges rather than wrapping.
[[nodiscard]] std::vector<HomeGame> play_table(
    std::span<HistoryEntry const> history, std::span<std::uint64_t const> favourites);

// The `home` reply: {"games", "sessions", "totalPlaytime", "totalSessions", "fetchFailed"}.
// Rescans the client's logs (LOCALAPPDATA of `environment`), refreshes stale, missing or
// picture-less cache entries in batches and saves the cache when details arrived. Never fails:
// what cannot be fetched stays as cached or empty, and `fetchFailed` says that a request for
// details or pictures got no usable reply, so the page can say so once instead of showing bare
// placeholders without a reason. Blocks for the file work and the requests.
[[nodiscard]] nlohmann::ordered_json home(WebApi const&,
    platform::Environment const& = platform::process_environment(), core::Clock const& = core::system_clock());

} // namespace library
