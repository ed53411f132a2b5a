#pragma once

#include "core/clock.h"
#include "core/state_files.h"
#include "library/game_card.h"
#include "library/web_api.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <string>
#include <vector>

// The rows of popular games on the home page, from the platform's explore sorts, kept for a
// quarter of an hour in "discover.json".
namespace library {

struct Row {
    // "top-trending" or "top-playing-now".
    std::string id;
    std::string title;
    std::vector<Card> games;
    bool operator==(Row const&) const = default;
};

struct DiscoverCache {
    std::int64_t fetched = 0;
    std::vector<Row> rows;
    bool operator==(DiscoverCache const&) const = default;
};

inline constexpr char const* DISCOVER_FILE = "discover.json";
// Rows younger than this are served without asking the platform.
inline constexpr std::int64_t DISCOVER_FRESH_SECONDS = 900;
inline constexpr std::size_t DISCOVER_ROW_CARDS = 12;

// What the reader of "discover.json" takes.
[[nodiscard]] core::RecordRule const& discover_record();

// The cache as the file holds it; the empty cache when it is missing or malformed in any way.
[[nodiscard]] DiscoverCache read_discover_cache();

// The rows, from the cache while it is fresh, else fetched anew (and cached); when the platform
// cannot give a row, the cached rows of any age. Never fails. Blocks for the requests.
[[nodiscard]] nlohmann::ordered_json discover(WebApi const&, core::Clock const& = core::system_clock());

[[nodiscard]] nlohmann::ordered_json rows_json(std::vector<Row> const&);

} // namespace library
