#pragma once

#include "core/clock.h"
#include "library/web_api.h"

#include <nlohmann/json.hpp>

#include <expected>

#include <string>
#include <string_view>

// Finding games on the platform by name, for the search box.
namespace library {

inline constexpr std::size_t SEARCH_MIN_BYTES = 2;
inline constexpr std::size_t SEARCH_MAX_BYTES = 60;
inline constexpr std::size_t SEARCH_CARDS = 8;

// Every byte but ASCII letters and digits as "%XX" in upper-case hex; a space is "%20".
[[nodiscard]] std::string encode_query(std::string_view text);

// Why a search has no cards when the platform's search gave no usable reply (no connection, an
// error status, a body that is not JSON), so the search box does not claim nothing was found.
inline constexpr char const* SEARCH_UNREACHABLE = "Roblox's search couldn't be reached. Check your connection and try again.";

// At most 8 cards of the platform's "Game" result groups, in its order, with their icons; [] for
// a query whose trimmed text is shorter than 2 or longer than 60 bytes (nothing is asked then)
// and for a reply without game groups. Fails with `SEARCH_UNREACHABLE` when the search request
// gets no usable reply; a failed icon request only leaves the icons empty. Blocks for the requests.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> search(
    WebApi const&, std::string const& query, core::Clock const& = core::system_clock());

} // namespace library
