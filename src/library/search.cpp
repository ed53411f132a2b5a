/*
 * Turns typed text into game cards: the trimmed query is percent-encoded into a search request,
 * the reply's groups are filtered and parsed up to a card limit, and icons are filled in before
 * the cards become JSON. A query of unsuitable length gives an empty array without a request,
 * while a failed request gives an error.
 */
#include "library/search.h"

#include "platform/unicode_text.h"
#include "library/game_card.h"
#include "net/web_json.h"

namespace library {

std::string encode_query(std::string_view text)
{
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string encoded;
    for (unsigned char const byte : text) {
        bool const plain = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9');
        if (plain) {
            encoded += static_cast<char>(byte);
        } else {
            // The high half of the byte comes first: a space (0x20) gives %20, and é in UTF-8 (C3
            // A9) gives %C3%A9.
            encoded += '%';
            encoded += HEX[byte >> 4];
            encoded += HEX[byte & 0x0F];
        }
    }
    return encoded;
}

std::expected<nlohmann::ordered_json, std::string> search(WebApi const& web, std::string const& query, core::Clock const& clock)
{
    auto const trimmed = platform::trim_white_space(query);
    if (trimmed.size() < SEARCH_MIN_BYTES || trimmed.size() > SEARCH_MAX_BYTES)
        return nlohmann::ordered_json::array();
    static net::JsonShape const SEARCH_REPLY = net::JsonShape::object({}, { net::JsonShape::array_of("searchResults",
        net::JsonShape::object({}, { net::JsonShape::text("contentGroupType", net::WORD_TEXT), card_shape("contents") })) });
    auto const reply = net::get_json(web.apis + "/search-api/omni-search?searchQuery=" + encode_query(trimmed)
            + "&sessionId=" + web_session_id(clock.unix_now()) + "&pageType=all",
        SEARCH_REPLY, web.fetch);
    if (!reply)
        return std::unexpected(std::string(SEARCH_UNREACHABLE));
    std::vector<Card> cards;
    auto const& groups = net::member(*reply, "searchResults");
    if (groups.is_array()) {
        for (auto const& group : groups) {
            if (cards.size() == SEARCH_CARDS)
                break;
            auto const& contents = net::member(group, "contents");
            // A group without a type compares unequal to "Game" and is skipped too.
            if (net::text(group, "contentGroupType") != "Game" || !contents.is_array())
                continue;
            for (auto const& game : contents) {
                if (cards.size() == SEARCH_CARDS)
                    break;
                if (auto card = parse_card(game))
                    cards.push_back(std::move(*card));
            }
        }
    }
    // Icons are filled in after the list is cut, so no work goes into cards beyond the limit.
    fill_card_icons(web, cards);
    return cards_json(cards);
}

} // namespace library
