/*
 * Turns game objects from web replies into cards and moves cards to and from the JSON of a cache
 * file. A card from `parse_card` has no icon yet, so `fill_card_icons` has to run on the finished
 * list before the icons can be shown or stored. `cards_json` and `read_card` are two halves of one
 * format: a key renamed in one must be renamed in the other.
 */
#include "library/game_card.h"

#include "library/cache_file.h"
#include "net/web_json.h"

#include <array>
#include <cstdio>

namespace library {

std::string web_session_id(std::uint64_t unix_seconds)
{
    // Sixteen hex digits hold any 64-bit value, and one more char takes the terminating zero. The
    // width 12 only pads: 1700000000 becomes "00006553f100", while a larger number simply grows
    // longer.
    char hex[17];
    std::snprintf(hex, sizeof hex, "%012llx", static_cast<unsigned long long>(unix_seconds));
    return std::string("00000000-0000-4000-8000-") + hex;
}

namespace {

__extension__ typedef unsigned __int128 Wide;

} // namespace

std::uint32_t rating_of(std::uint64_t up, std::uint64_t down)
{
    // Widening one operand before the addition matters: a 64-bit sum could wrap round, even to 0,
    // and the test below would then take many votes for none.
    auto const total = static_cast<Wide>(up) + down;
    if (total == 0)
        return 0;
    // Multiplying first keeps the fraction until the division: 2 up and 1 down give 200 / 3, so
    // 66. Since `up` never exceeds `total`, the result fits the narrow type.
    return static_cast<std::uint32_t>(static_cast<Wide>(up) * 100 / total);
}

net::JsonShape card_shape(std::string_view key)
{
    using net::JsonShape;
    return JsonShape::array_of(key,
        JsonShape::object({},
            { JsonShape::number("universeId"), JsonShape::number("rootPlaceId"), JsonShape::text("name", net::NAME_TEXT),
                JsonShape::number("playerCount"), JsonShape::number("totalUpVotes"), JsonShape::number("totalDownVotes") }));
}

std::optional<Card> parse_card(nlohmann::json const& game)
{
    auto const universe = net::whole_number(game, "universeId");
    auto const place = net::whole_number(game, "rootPlaceId");
    if (!universe || !place)
        return std::nullopt;
    Card card;
    card.universeId = *universe;
    card.placeId = *place;
    // From here on a missing member costs only its own value, not the card: the name becomes empty
    // and counts become 0.
    card.name = net::text(game, "name").value_or("");
    card.players = net::whole_number(game, "playerCount").value_or(0);
    card.rating = rating_of(
        net::whole_number(game, "totalUpVotes").value_or(0), net::whole_number(game, "totalDownVotes").value_or(0));
    return card;
}

void fill_card_icons(WebApi const& web, std::vector<Card>& cards)
{
    std::vector<std::uint64_t> ids;
    ids.reserve(cards.size());
    for (auto const& card : cards)
        ids.push_back(card.universeId);
    auto const icons = fetch_game_icons(web, ids);
    for (auto& card : cards) {
        auto const found = icons.find(card.universeId);
        // Assigned even when nothing was found, so that an icon from an earlier fill does not stay
        // behind.
        card.icon = found == icons.end() ? std::string() : found->second;
    }
}

nlohmann::ordered_json cards_json(std::vector<Card> const& cards)
{
    auto list = nlohmann::ordered_json::array();
    for (auto const& card : cards) {
        list.push_back({
            { "universeId", card.universeId },
            { "placeId", card.placeId },
            { "name", card.name },
            { "icon", card.icon },
            { "players", card.players },
            { "rating", card.rating },
        });
    }
    return list;
}

std::optional<Card> read_card(core::json::Value const& value)
{
    namespace json = core::json;
    Card card;
    // Each reader writes straight into `card`, so a field that is absent keeps its default. After
    // a failure `card` may be half filled, which is why it is dropped whole.
    std::array<json::Field, 6> const fields { {
        { "universeId", [&](json::Value const& v) { return json::store(card.universeId, json::read_u64(v)); } },
        { "placeId", [&](json::Value const& v) { return json::store(card.placeId, json::read_u64(v)); } },
        { "name", [&](json::Value const& v) { return json::store(card.name, json::read_string(v)); } },
        { "icon", [&](json::Value const& v) { return json::store(card.icon, json::read_string(v)); } },
        { "players", [&](json::Value const& v) { return json::store(card.players, json::read_u64(v)); } },
        { "rating", [&](json::Value const& v) { return json::store(card.rating, json::read_u32(v)); } },
    } };
    if (!read_object(value, fields))
        return std::nullopt;
    return card;
}

} // namespace library
