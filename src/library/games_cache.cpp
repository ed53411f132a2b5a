/*
 * Keeps game details in a JSON file as one object, with the decimal universe ID as member name and
 * the game as value. Reading is all or nothing: a single bad member discards the whole cache. The
 * record rule runs the same parser as `read_games_cache`, so the check and the read cannot
 * disagree about what is well formed. Writing puts the games in order of age first, because the
 * size limit decides how many of them are kept.
 */
#include "library/games_cache.h"

#include "core/data_folder.h"
#include "core/records.h"
#include "library/cache_file.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <functional>
#include <vector>

namespace library {

namespace {

namespace json = core::json;

std::optional<std::uint64_t> universe_key(std::string const& key)
{
    std::uint64_t id = 0;
    auto const end = key.data() + key.size();
    // `from_chars` takes neither a sign nor leading blanks for an unsigned number, and reports a
    // value beyond 64 bits as an error. It stops quietly at the first other character, so "12a" is
    // caught only by comparing `at` with the end. Leading zeros pass: "0123" gives 123.
    auto const [at, error] = std::from_chars(key.data(), end, id);
    if (key.empty() || error != std::errc() || at != end)
        return std::nullopt;
    return id;
}

std::optional<Game> read_game(json::Value const& value)
{
    Game game;
    // The names here must match those that `game_json` writes. A field left out keeps the default
    // of `Game`, so an older entry without it still reads.
    std::array<json::Field, 8> const fields { {
        { "universeId", [&](json::Value const& v) { return json::store(game.universeId, json::read_u64(v)); } },
        { "rootPlaceId", [&](json::Value const& v) { return json::store(game.rootPlaceId, json::read_u64(v)); } },
        { "name", [&](json::Value const& v) { return json::store(game.name, json::read_string(v)); } },
        { "creator", [&](json::Value const& v) { return json::store(game.creator, json::read_string(v)); } },
        { "description", [&](json::Value const& v) { return json::store(game.description, json::read_string(v)); } },
        { "icon", [&](json::Value const& v) { return json::store(game.icon, json::read_string(v)); } },
        { "banner", [&](json::Value const& v) { return json::store(game.banner, json::read_string(v)); } },
        { "fetched", [&](json::Value const& v) { return json::store(game.fetched, json::read_i64(v)); } },
    } };
    if (!read_object(value, fields))
        return std::nullopt;
    return game;
}

std::optional<GamesCache> parse_games_cache(json::Value const& value)
{
    if (!value.is_object())
        return std::nullopt;
    GamesCache cache;
    for (auto const& member : value.as_object()) {
        auto const id = universe_key(member.key);
        auto game = read_game(member.value);
        // "123" and "0123" name one universe; both at once is not a file this program wrote.
        if (!id || !game || cache.contains(*id))
            return std::nullopt;
        cache.emplace(*id, std::move(*game));
    }
    return cache;
}

nlohmann::ordered_json game_json(Game const& game)
{
    return {
        { "universeId", game.universeId },
        { "rootPlaceId", game.rootPlaceId },
        { "name", game.name },
        { "creator", game.creator },
        { "description", game.description },
        { "icon", game.icon },
        { "banner", game.banner },
        { "fetched", game.fetched },
    };
}

} // namespace

core::RecordRule const& games_cache_record()
{
    // Built once, at the first call, and shared by reading and writing. The check parses the whole
    // value and throws the result away, keeping only whether it succeeded.
    static core::RecordRule const rule = cache_rule(
        "The games cache", [](json::Value const& value) { return parse_games_cache(value).has_value(); });
    return rule;
}

GamesCache read_games_cache()
{
    auto const value = read_cache(GAMES_FILE, games_cache_record());
    if (!value)
        return {};
    return parse_games_cache(*value).value_or(GamesCache {});
}

void write_games_cache(GamesCache const& cache)
{
    // Newest first, so that what may not fit is what was fetched longest ago.
    std::vector<GamesCache::value_type const*> order;
    // Pointers into the map spare a copy of every game's texts; they stay valid because the cache
    // is not changed here.
    order.reserve(cache.size());
    for (auto const& entry : cache)
        order.push_back(&entry);
    // Fetch times 100, 300, 200 come out as 300, 200, 100. Being stable, the sort leaves games
    // with equal times in the map's order, by ascending universe ID, so the same cache gives the
    // same order each time.
    std::ranges::stable_sort(order, std::greater<> {}, [](auto const* entry) { return entry->second.fetched; });
    // A list of pairs keeps the order just made; going back through a map keyed by ID would undo
    // it.
    std::vector<std::pair<std::string, nlohmann::ordered_json>> members;
    members.reserve(order.size());
    for (auto const* entry : order)
        members.emplace_back(std::to_string(entry->first), game_json(entry->second));
    auto const& rule = games_cache_record();
    // A failed write only costs a refetch next time.
    (void)core::replace_file(core::data_file(GAMES_FILE), core::indented_within(members, rule.max_bytes), rule);
}

} // namespace library
