/*
 * Builds the home page reply from the history, the favourites and the games cache. home() merges
 * played games and favourites with play_table, has refresh fetch what the cache lacks or holds too
 * long, then copies the cached details into the games and writes the JSON. The GamesCache map is
 * the shared state: refresh changes it in place, and both the game list and the session list read
 * from it afterwards, so it must run before either is built.
 */
#include "library/home.h"

#include "core/records.h"
#include "library/cache_file.h"
#include "library/games_cache.h"
#include "net/web_json.h"

#include <algorithm>
#include <unordered_set>

namespace library {

namespace {

using net::JsonShape;

// Lists the same members that store_details reads, so a new field has to be added in both places.
JsonShape const DETAILS_REPLY = JsonShape::object({},
    { JsonShape::array_of("data",
        JsonShape::object({},
            { JsonShape::number("id"), JsonShape::number("rootPlaceId"), JsonShape::text("name", net::NAME_TEXT),
                JsonShape::object("creator", { JsonShape::text("name", net::NAME_TEXT) }),
                JsonShape::text("description", net::TextBound::cut(DESCRIPTION_CHARACTERS)) })) });
JsonShape const BANNERS_REPLY = JsonShape::object({},
    { JsonShape::array_of("data",
        JsonShape::object({},
            { JsonShape::number("universeId"),
                JsonShape::array_of("thumbnails", JsonShape::object({}, { JsonShape::text("imageUrl", net::ADDRESS_TEXT) })) })) });

// Whether any game's details were stored.
bool store_details(GamesCache& cache, nlohmann::json const& reply, std::int64_t now)
{
    // Stays false when no element has a usable id, and home() then does not save the cache on
    // account of this reply.
    bool stored = false;
    auto const& data = net::member(reply, "data");
    if (!data.is_array())
        return stored;
    for (auto const& details : data) {
        auto const id = net::whole_number(details, "id");
        if (!id)
            continue;
        // Icon and banner of an entry already cached stay; the rest is what this reply says.
        auto& game = cache[*id];
        game.universeId = *id;
        // A member missing from the reply overwrites the cached value with 0 or an empty text; the
        // old value is not kept.
        game.rootPlaceId = net::whole_number(details, "rootPlaceId").value_or(0);
        game.name = net::text(details, "name").value_or("");
        game.creator = net::text(net::member(details, "creator"), "name").value_or("");
        game.description = net::text(details, "description").value_or("");
        game.fetched = now;
        stored = true;
    }
    return stored;
}

void store_banners(GamesCache& cache, nlohmann::json const& reply)
{
    auto const& data = net::member(reply, "data");
    if (!data.is_array())
        return;
    for (auto const& element : data) {
        auto const id = net::whole_number(element, "universeId");
        auto const& thumbnails = net::member(element, "thumbnails");
        if (!id || !thumbnails.is_array() || thumbnails.empty())
            continue;
        auto url = net::text(thumbnails.front(), "imageUrl");
        // Uses find rather than [], so a banner never creates an entry that has no details. This
        // is why refresh stores the details first.
        auto const cached = cache.find(*id);
        if (url && cached != cache.end())
            cached->second.banner = std::move(*url);
    }
}

struct Refreshed {
    // Details of some game were stored.
    bool changed = false;
    // A request for details or pictures got no usable reply.
    bool failed = false;
};

// Details, icons and banners of the stale games, 50 at a time, each request on its own: one
// that fails leaves its part as cached. The banners come from the same host as the icons, so
// their request alone tells whether pictures could be fetched.
Refreshed refresh(WebApi const& web, GamesCache& cache, std::vector<std::uint64_t> const& stale, std::int64_t now)
{
    Refreshed result;
    // With 120 stale games the batches hold 50, 50 and 20; the min keeps the last one inside the
    // list.
    for (std::size_t first = 0; first < stale.size(); first += HOME_BATCH) {
        auto const batch = std::span(stale).subspan(first, std::min(HOME_BATCH, stale.size() - first));
        auto const ids = join_ids(batch);
        // store_details stands to the left of the ||, so it runs for each batch. The other way
        // round, it would be skipped once an earlier batch had set `changed`.
        if (auto const details = net::get_json(web.games + "/v1/games?universeIds=" + ids, DETAILS_REPLY, web.fetch))
            result.changed = store_details(cache, *details, now) || result.changed;
        else
            result.failed = true;
        // Icons go only to games already in the cache, including those that the details reply
        // above has just added.
        for (auto const& [id, icon] : fetch_game_icons(web, batch)) {
            if (auto const cached = cache.find(id); cached != cache.end())
                cached->second.icon = icon;
        }
        auto const banners = net::get_json(web.thumbnails + "/v1/games/multiget/thumbnails?universeIds=" + ids
                + "&countPerUniverse=1&defaults=true&size=768x432&format=Png&isCircular=false",
            BANNERS_REPLY, web.fetch);
        if (banners)
            store_banners(cache, *banners);
        else
            result.failed = true;
    }
    return result;
}

} // namespace

std::vector<HomeGame> play_table(std::span<PlayedGame const> played, std::span<std::uint64_t const> favourites)
{
    std::vector<HomeGame> table;
    std::unordered_set<std::uint64_t> listed;
    for (auto const& game : played) {
        HomeGame& entry = table.emplace_back();
        entry.universeId = game.universeId;
        entry.placeId = game.placeId;
        entry.lastPlayed = game.lastPlayed;
        entry.playtime = game.playtime;
        entry.sessions = game.sessions;
        listed.insert(game.universeId);
    }
    for (auto const universe : favourites) {
        // The insert fails for a universe that was played or already listed, so a favourite adds a
        // row only once. Such a row keeps zero playtime and sessions.
        if (listed.insert(universe).second)
            table.emplace_back().universeId = universe;
    }
    return table;
}

nlohmann::ordered_json home(WebApi const& web, platform::Environment const& environment, core::Clock const& clock)
{
    auto const history = scan_history(environment);
    auto const favourites = core::load_settings().favourites;
    auto games = play_table(history.games, favourites);

    auto cache = read_games_cache();
    auto const now = clock.unix_now();
    std::vector<std::uint64_t> stale;
    for (auto const& game : games) {
        auto const cached = cache.find(game.universeId);
        // Exactly 86400 seconds still counts as fresh. A game without an icon or banner is asked
        // for again on each call, however recent its details are.
        if (cached == cache.end() || seconds_since(now, cached->second.fetched) > GAME_FRESH_SECONDS
            || cached->second.icon.empty() || cached->second.banner.empty())
            stale.push_back(game.universeId);
    }
    // Pictures that arrived without any details are shown now but not saved.
    auto const refreshed = refresh(web, cache, stale, fetched_stamp(now));
    // The write happens once, after all batches, so it also saves icons and banners that arrived
    // along with the details.
    if (refreshed.changed)
        write_games_cache(cache);

    for (auto& game : games) {
        if (auto const cached = cache.find(game.universeId); cached != cache.end()) {
            game.name = cached->second.name;
            game.creator = cached->second.creator;
            game.description = cached->second.description;
            game.icon = cached->second.icon;
            game.banner = cached->second.banner;
            // The cached start place replaces the place of the newest session. When it is 0, the
            // place from the history stays, which for a favourite never played is 0 too.
            if (cached->second.rootPlaceId != 0)
                game.placeId = cached->second.rootPlaceId;
        }
        game.favourite = std::find(favourites.begin(), favourites.end(), game.universeId) != favourites.end();
    }
    // The sort must be stable: games with equal times, such as favourites never played at 0, keep
    // the order play_table gave them.
    std::stable_sort(games.begin(), games.end(),
        [](HomeGame const& a, HomeGame const& b) { return a.lastPlayed > b.lastPlayed; });

    auto list = nlohmann::ordered_json::array();
    std::int64_t total_playtime = 0;
    std::uint32_t total_sessions = 0;
    for (auto const& game : games) {
        list.push_back({
            { "universeId", game.universeId },
            { "placeId", game.placeId },
            { "name", game.name },
            { "creator", game.creator },
            { "description", game.description },
            { "icon", game.icon },
            { "banner", game.banner },
            { "lastPlayed", game.lastPlayed },
            { "playtime", game.playtime },
            { "sessions", game.sessions },
            { "favourite", game.favourite },
        });
        // Summed over the listed games, so sessions that name no universe are not in the totals.
        // Favourites never played add nothing.
        add_saturating(total_playtime, game.playtime);
        add_saturating(total_sessions, game.sessions);
    }

    auto sessions = nlohmann::ordered_json::array();
    // These rows keep the place that was actually joined, unlike the game list, which prefers the
    // start place. A game missing from the cache, for instance after a failed request, still gets
    // its row, with an empty name and icon.
    for (auto const& entry : history.recent) {
        auto const cached = cache.find(entry.universeId);
        bool const known = cached != cache.end();
        sessions.push_back({
            { "universeId", entry.universeId },
            { "placeId", entry.placeId },
            { "name", known ? cached->second.name : std::string() },
            { "icon", known ? cached->second.icon : std::string() },
            { "start", entry.start },
            { "duration", session_duration(entry) },
        });
    }

    return {
        { "games", std::move(list) },
        { "sessions", std::move(sessions) },
        { "totalPlaytime", total_playtime },
        { "totalSessions", total_sessions },
        { "fetchFailed", refreshed.failed },
    };
}

} // namespace library
