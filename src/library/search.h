#pragma once

#include "core/clock.h"
#include "library/web_api.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

// Finding games on the platform by name, for the search box.
namespace library {

inline constexpr std::size_t SEARCH_MIN_BYTES = 2;
inline constexpr std::size_t SEARCH_MAX_BYTES = 60;
inline constexpr std::size_t SEARCH_CARDS = 8;

// Every byte but ASCII letters and digits as "%XX" in upper-case hex; a space is "%20".
[[nodiscard]] std::string encode_query(std::string_view text);

// At most 8 cards of the platform's "Game" result groups, in its order, with their icons; [] for
// a query whose trimmed text is shorter than 2 or longer than 60 bytes (nothing is asked then)
// and for every failure. Blocks for the requests.
[[nodiscard]] nlohmann::ordered_json search(
    WebApi const&, std::string const& query, core::Clock const& = core::system_clock());

} // namespace library
