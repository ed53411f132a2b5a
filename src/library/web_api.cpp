/*
 * Supplies the origins that API requests start from and looks up game icons by universe ID. The
 * icon path is appended straight to the thumbnails origin, so an origin must not end in a slash.
 * IDs go out in batches, each joined into one query value, and the replies are merged into one
 * map; a failed batch loses just its own icons.
 */
#include "library/web_api.h"

#include <algorithm>

namespace library {

WebApi web_api_for_domain(std::string_view domain)
{
    auto const host = [&](std::string_view name) { return "https://" + std::string(name) + "." + std::string(domain); };
    return WebApi { host("games"), host("thumbnails"), host("users"), host("friends"), host("apis"), {} };
}

WebApi web_api_at(std::string const& origin, net::JsonFetch fetch)
{
    return WebApi { origin, origin, origin, origin, origin, std::move(fetch) };
}

std::string join_ids(std::span<std::uint64_t const> ids)
{
    std::string text;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        if (i > 0)
            text += ',';
        text += std::to_string(ids[i]);
    }
    return text;
}

std::map<std::uint64_t, std::string> fetch_game_icons(WebApi const& web, std::span<std::uint64_t const> universe_ids)
{
    std::map<std::uint64_t, std::string> icons;
    for (std::size_t first = 0; first < universe_ids.size(); first += ICON_BATCH) {
        // The last batch takes what is left: 120 IDs go out as 50, 50 and 20, and an empty list
        // sends nothing.
        auto const batch = universe_ids.subspan(first, std::min(ICON_BATCH, universe_ids.size() - first));
        static net::JsonShape const ICONS_REPLY = net::JsonShape::object({}, { net::JsonShape::array_of("data",
            net::JsonShape::object({}, { net::JsonShape::number("targetId"), net::JsonShape::text("imageUrl", net::ADDRESS_TEXT) })) });
        auto const reply = net::get_json(web.thumbnails + "/v1/games/icons?universeIds=" + join_ids(batch)
                + "&size=256x256&format=Png&isCircular=false",
            ICONS_REPLY, web.fetch);
        if (!reply)
            continue;
        auto const& data = net::member(*reply, "data");
        if (!data.is_array())
            continue;
        for (auto const& element : data) {
            auto const id = net::whole_number(element, "targetId");
            auto url = net::text(element, "imageUrl");
            // An entry without both an ID and an address is dropped, so it leaves no key behind.
            if (id && url)
                icons.insert_or_assign(*id, std::move(*url));
        }
    }
    return icons;
}

} // namespace library
