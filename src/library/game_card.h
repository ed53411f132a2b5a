#pragma once

#include "core/json_value.h"
#include "library/web_api.h"
#include "net/json_shape.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The game card that the discover rows and the search show.
namespace library {

struct Card {
    std::uint64_t universeId = 0;
    std::uint64_t placeId = 0;
    std::string name;
    // Empty while no icon is known.
    std::string icon;
    std::uint64_t players = 0;
    // Share of up-votes in percent, 0 to 100, rounded down; 0 without votes.
    std::uint32_t rating = 0;
    bool operator==(Card const&) const = default;
};

// The sessionId of explore and search requests: "00000000-0000-4000-8000-" and the time in
// lower-case hex, at least 12 digits.
[[nodiscard]] std::string web_session_id(std::uint64_t unix_seconds);

// The share of up-votes in percent, rounded down. Worked out in 128 bits, so that vote counts
// near 2^64 still give at most 100.
[[nodiscard]] std::uint32_t rating_of(std::uint64_t up, std::uint64_t down);

// A card from a game object of an explore sort or a search result; nothing unless both
// "universeId" and "rootPlaceId" are whole numbers. The icon is left empty.
[[nodiscard]] std::optional<Card> parse_card(nlohmann::json const& game);

// The members of the game objects that `parse_card` reads, as the array `key` of a reply.
[[nodiscard]] net::JsonShape card_shape(std::string_view key);

// Sets every card's icon from one icon lookup of all their universes ("" for those without).
// Blocks for the requests; any thread.
void fill_card_icons(WebApi const&, std::vector<Card>&);

// The cards' JSON form, keys in field order.
[[nodiscard]] nlohmann::ordered_json cards_json(std::vector<Card> const&);

// A card as a cache file holds it: an object whose fields are all optional; nothing when a field
// has the wrong kind or is given twice.
[[nodiscard]] std::optional<Card> read_card(core::json::Value const&);

} // namespace library
