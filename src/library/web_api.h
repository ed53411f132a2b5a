#pragma once

#include "net/web_json.h"

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Where the game platform's public web APIs are, and the requests every page shares.
namespace library {

// The origins ("https://" and a host, no path) of the five web API hosts, and how to fetch
// from them. Built once by the start-up and handed to whatever reads the web APIs.
struct WebApi {
    std::string games;
    std::string thumbnails;
    std::string users;
    std::string friends;
    std::string apis;
    net::JsonFetch fetch;
};

// The platform's own hosts under its web domain ("roblox.com" gives "https://games.roblox.com"
// and so on).
[[nodiscard]] WebApi web_api_for_domain(std::string_view domain);

// Every host at one origin, as a fake service for tests serves them all.
[[nodiscard]] WebApi web_api_at(std::string const& origin, net::JsonFetch fetch = {});

// "1,22,333"; empty for no IDs.
[[nodiscard]] std::string join_ids(std::span<std::uint64_t const> ids);

// Icons asked for at most this many universes at a time.
inline constexpr std::size_t ICON_BATCH = 50;

// The 256 by 256 icon address of each universe, asked for in batches of `ICON_BATCH` one after
// the other. A batch that fails, and an ID the replies do not name, are simply absent; a later
// mention of an ID replaces an earlier one. Blocks for the requests; any thread.
[[nodiscard]] std::map<std::uint64_t, std::string> fetch_game_icons(WebApi const&, std::span<std::uint64_t const> universe_ids);

} // namespace library
