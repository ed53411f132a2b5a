/*
 * Rows of game cards come from the cache file while it is fresh, otherwise from one web request
 * whose result is written back to that file. When the request fails or brings no wanted row, the
 * cached rows are returned however old they are, so the caller gets an empty list only if nothing
 * was cached. The same parser serves the record rule and the reader, and the JSON written has to
 * keep the field names that parser looks for.
 */
#include "library/discover.h"

#include "library/cache_file.h"
#include "net/web_json.h"

#include <array>
#include <string_view>

namespace library {

namespace {

namespace json = core::json;

// All or nothing: one malformed card refuses the whole list, and through read_rows and
// parse_discover_cache the whole cache. Cards from the web are treated more leniently in sort_row.
json::Read<std::vector<Card>> read_cards(json::Value const& value)
{
    if (!value.is_array())
        return std::unexpected(json::invalid_type(value, "a sequence"));
    std::vector<Card> cards;
    for (auto const& element : value.as_array()) {
        auto card = read_card(element);
        if (!card)
            return std::unexpected(std::string("a malformed card"));
        cards.push_back(std::move(*card));
    }
    return cards;
}

json::Read<std::vector<Row>> read_rows(json::Value const& value)
{
    if (!value.is_array())
        return std::unexpected(json::invalid_type(value, "a sequence"));
    std::vector<Row> rows;
    for (auto const& element : value.as_array()) {
        // Declared inside the loop because the field readers below store into it by reference;
        // each element starts from an empty row.
        Row row;
        std::array<json::Field, 3> const fields { {
            { "id", [&](json::Value const& v) { return json::store(row.id, json::read_string(v)); } },
            { "title", [&](json::Value const& v) { return json::store(row.title, json::read_string(v)); } },
            { "games", [&](json::Value const& v) { return json::store(row.games, read_cards(v)); } },
        } };
        if (!read_object(element, fields))
            return std::unexpected(std::string("a malformed row"));
        rows.push_back(std::move(row));
    }
    return rows;
}

net::JsonShape const SORTS_REPLY = net::JsonShape::object({}, { net::JsonShape::array_of("sorts",
    net::JsonShape::object({},
        { net::JsonShape::text("sortId", net::WORD_TEXT), net::JsonShape::text("sortDisplayName", net::NAME_TEXT),
            card_shape("games") })) });

// The row of one explore sort, or nothing when the reply has no such sort.
std::optional<Row> sort_row(WebApi const& web, nlohmann::json const& reply, std::string_view sort_id)
{
    auto const& sorts = net::member(reply, "sorts");
    if (!sorts.is_array())
        return std::nullopt;
    for (auto const& sort : sorts) {
        // The first sort with the wanted id decides the result; later ones with the same id are
        // not looked at.
        if (net::text(sort, "sortId") != sort_id)
            continue;
        Row row;
        row.id = std::string(sort_id);
        // A sort without a display name is titled by its id.
        row.title = net::text(sort, "sortDisplayName").value_or(row.id);
        auto const& games = net::member(sort, "games");
        if (games.is_array()) {
            for (auto const& game : games) {
                // The limit counts cards kept, not games seen, so an entry that parse_card rejects
                // takes no place from a later one.
                if (row.games.size() == DISCOVER_ROW_CARDS)
                    break;
                if (auto card = parse_card(game))
                    row.games.push_back(std::move(*card));
            }
        }
        // Called once the list is final, so icons are only sought for cards that stay in the row.
        fill_card_icons(web, row.games);
        return row;
    }
    return std::nullopt;
}

} // namespace

namespace {

// On a refusal the half-filled cache is dropped whole, never returned in part.
std::optional<DiscoverCache> parse_discover_cache(json::Value const& value)
{
    DiscoverCache cache;
    std::array<json::Field, 2> const fields { {
        { "fetched", [&](json::Value const& v) { return json::store(cache.fetched, json::read_i64(v)); } },
        { "rows", [&](json::Value const& v) { return json::store(cache.rows, read_rows(v)); } },
    } };
    if (!read_object(value, fields))
        return std::nullopt;
    return cache;
}

} // namespace

core::RecordRule const& discover_record()
{
    // Built on the first call and shared afterwards; initialising a function-local static is
    // thread-safe.
    static core::RecordRule const rule = cache_rule(
        "The discover cache", [](json::Value const& value) { return parse_discover_cache(value).has_value(); });
    return rule;
}

DiscoverCache read_discover_cache()
{
    auto const value = read_cache(DISCOVER_FILE, discover_record());
    if (!value)
        return {};
    return parse_discover_cache(*value).value_or(DiscoverCache {});
}

// These keys must match the ones read_rows reads, or the next read would not restore the rows.
nlohmann::ordered_json rows_json(std::vector<Row> const& rows)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& row : rows)
        list.push_back({ { "id", row.id }, { "title", row.title }, { "games", cards_json(row.games) } });
    return list;
}

nlohmann::ordered_json discover(WebApi const& web, core::Clock const& clock)
{
    auto const cache = read_discover_cache();
    // An empty cache is never fresh, so a missing or refused file leads straight to the request.
    if (!cache.rows.empty() && seconds_since(clock.unix_now(), cache.fetched) < DISCOVER_FRESH_SECONDS)
        return rows_json(cache.rows);

    auto const reply
        = net::get_json(web.apis + "/explore-api/v1/get-sorts?sessionId=" + web_session_id(clock.unix_now()), SORTS_REPLY, web.fetch);
    if (!reply)
        return rows_json(cache.rows);
    std::vector<Row> rows;
    // This list sets the order of the rows, whatever order the reply has; a sort missing from the
    // reply is left out.
    for (std::string_view const sort_id : { "top-trending", "top-playing-now" }) {
        if (auto row = sort_row(web, *reply, sort_id))
            rows.push_back(std::move(*row));
    }
    if (rows.empty())
        return rows_json(cache.rows);

    auto reply_rows = rows_json(rows);
    // The stamp is taken after the reply has been handled, so the age counts from then and not
    // from the start of the request.
    write_cache(DISCOVER_FILE, { { "fetched", fetched_stamp(clock.unix_now()) }, { "rows", reply_rows } },
        discover_record());
    return reply_rows;
}

} // namespace library
