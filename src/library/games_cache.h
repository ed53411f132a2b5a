#pragma once

#include "core/state_files.h"

#include <cstdint>
#include <map>
#include <string>

// "games.json": what the platform told about each game the home page shows, kept between calls.
namespace library {

struct Game {
    std::uint64_t universeId = 0;
    // 0 when the platform named no start place.
    std::uint64_t rootPlaceId = 0;
    std::string name;
    std::string creator;
    // At most `DESCRIPTION_CHARACTERS` characters.
    std::string description;
    // Empty while none was obtained.
    std::string icon;
    std::string banner;
    // Unix seconds when the details were last stored.
    std::int64_t fetched = 0;
    bool operator==(Game const&) const = default;
};

using GamesCache = std::map<std::uint64_t, Game>;

inline constexpr char const* GAMES_FILE = "games.json";
inline constexpr std::size_t DESCRIPTION_CHARACTERS = 400;

// What the reader of "games.json" takes.
[[nodiscard]] core::RecordRule const& games_cache_record();

// The cache; empty as a whole when the file is missing, unreadable or malformed in any way (a
// member name that is not a decimal universe ID, an entry of the wrong shape, a key twice).
[[nodiscard]] GamesCache read_games_cache();

// Replaces "games.json" with the cache; a failure is not reported (the next call refetches). A
// cache too large to be read again loses the entries fetched longest ago, as many as it must.
void write_games_cache(GamesCache const&);

} // namespace library
