/*
 * Turns what the user typed into a launch URI, trying the cheapest reading first: nothing, one of
 * the game's own URIs, a bare place ID, then a web link. Links are picked apart by plain text
 * search, with `query_value` checking each parameter before it is copied into a new URI. What fits
 * no reading ends in the same refusal message. The texts for a missing install are built here too,
 * from the result of the folder search.
 */
#include "client/launch_target.h"
#include "client/unicode_text.h"
#include "platform/ascii.h"
#include "platform/unicode_text.h"

#include "core/build_config.h"

#include <algorithm>

namespace client {

namespace {

constexpr std::size_t MAX_PLACE_ID_DIGITS = 20;
constexpr std::size_t MAX_QUERY_VALUE = 127;

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_query_value_character(char c)
{
    return is_digit(c) || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-' || c == '_';
}

std::string place_uri(std::string_view place_id)
{
    return "roblox://experiences/start?placeId=" + std::string(place_id);
}

std::expected<std::optional<std::string>, std::string> refuse()
{
    return std::unexpected(refusal_message());
}

std::expected<std::optional<std::string>, std::string> game_link_uri(std::string_view link)
{
    if (platform::lower_ascii(link).find(platform::lower_ascii(core::GAME_WEB_DOMAIN) + "/") == std::string::npos)
        return refuse();
    if (link.find("/share") != std::string_view::npos) {
        auto code = query_value(link, "code");
        if (!code)
            return refuse();
        // A type that is absent or fails the value check falls back to "Server"; it doesn't refuse
        // the link.
        auto type = query_value(link, "type").value_or("Server");
        return "roblox://navigation/share_links?code=" + std::string(*code) + "&type=" + std::string(type);
    }
    std::size_t const games = link.find("/games/");
    if (games == std::string_view::npos)
        return refuse();
    // 7 is the length of "/games/", so "/games/123/Name" leaves "123/Name", and the leading digits
    // give 123.
    auto const after = link.substr(games + 7);
    if (auto place_id = leading_digits(after); !place_id.empty()) {
        std::string uri = place_uri(place_id);
        // The two extras are independent: each is added when it is present and valid, and
        // otherwise left out without refusing the link.
        if (auto link_code = query_value(link, "privateServerLinkCode"))
            uri += "&linkCode=" + std::string(*link_code);
        if (auto instance = query_value(link, "gameInstanceId"))
            uri += "&gameInstanceId=" + std::string(*instance);
        return uri;
    }
    // No digits follow "/games/", as in "/games/start?placeId=123", so the ID must come from the
    // query. `query_value` never gives an empty value, which `digits_only` would let through.
    auto value = query_value(link, "placeId");
    auto place_id = value ? digits_only(*value) : std::nullopt;
    if (!place_id)
        return refuse();
    return place_uri(*place_id);
}

} // namespace

std::string refusal_message()
{
    return "Enter a place ID or a link to a game on " + std::string(core::GAME_WEB_DOMAIN) + ".";
}

std::string not_installed_message(ClientSearch const& search)
{
    std::string const from_web = "Download it from " + std::string(core::GAME_WEB_DOMAIN);
    // Tested first because a search with a prefix can list folders too, and the prefix then stands
    // for them in the message.
    if (search.wine_prefix)
        return "Roblox isn't installed in the Wine prefix " + path_text(*search.wine_prefix) + ". " + from_web
            + " and install it there with Wine, or start Vask with WINEPREFIX set to the prefix that has it.";
    if (search.folders.empty())
        return "Roblox isn't installed. Install it from " + std::string(core::GAME_WEB_DOMAIN) + " first.";
    std::string folders;
    // The separator goes in front of each folder but the first: A and B become "A or B".
    for (auto const& folder : search.folders)
        folders += (folders.empty() ? "" : " or ") + path_text(folder);
    return "Roblox isn't installed in " + folders + ". " + from_web
        + " and install it with Wine, or start Vask with LOCALAPPDATA set to the folder that holds Roblox/Versions.";
}

std::expected<std::optional<std::string>, std::string> launch_uri_for(std::optional<std::string_view> target)
{
    if (!target)
        return std::nullopt;
    auto const text = platform::trim_white_space(*target);
    if (text.empty())
        return std::nullopt;
    // Comes before the URI test, so it also covers the game's own URIs, which are otherwise passed
    // on unchanged.
    if (platform::contains_white_space(text) || text.find('"') != std::string_view::npos)
        return refuse();
    if (text.starts_with("roblox://") || text.starts_with("roblox-player:"))
        return std::string(text);
    // The text can't be empty here, which `all_of` would accept. A longer run of digits goes on to
    // the link rules and is refused there, as it has no domain.
    if (text.size() <= MAX_PLACE_ID_DIGITS && std::all_of(text.begin(), text.end(), is_digit))
        return place_uri(text);
    return game_link_uri(text);
}

// The view returned points into `link`, so it must not outlive that text.
std::optional<std::string_view> query_value(std::string_view link, std::string_view key)
{
    std::size_t const question = link.find('?');
    if (question == std::string_view::npos)
        return std::nullopt;
    auto query = link.substr(question + 1);
    // Without a "#", `find` gives npos and `substr` keeps the whole query; the last piece below
    // relies on the same behaviour.
    query = query.substr(0, query.find('#'));
    while (true) {
        std::size_t const amp = query.find('&');
        auto const piece = query.substr(0, amp);
        if (std::size_t const equals = piece.find('='); equals != std::string_view::npos) {
            if (platform::equal_ignoring_ascii_case(piece.substr(0, equals), key)) {
                auto const value = piece.substr(equals + 1);
                bool const valid = !value.empty() && value.size() <= MAX_QUERY_VALUE
                    && std::all_of(value.begin(), value.end(), is_query_value_character);
                // The first matching key decides, even when its value is bad: "?code=&code=ab"
                // gives none for "code".
                return valid ? std::optional(value) : std::nullopt;
            }
        }
        // Must come before the step to the next piece: npos + 1 wraps to 0, which would remove
        // nothing and loop forever.
        if (amp == std::string_view::npos)
            return std::nullopt;
        query.remove_prefix(amp + 1);
    }
}

std::string_view leading_digits(std::string_view text)
{
    auto const end = std::find_if_not(text.begin(), text.end(), is_digit);
    return text.substr(0, static_cast<std::size_t>(end - text.begin()));
}

// Empty text passes as well, so a caller that needs at least one digit must check for that itself.
std::optional<std::string_view> digits_only(std::string_view text)
{
    if (!std::all_of(text.begin(), text.end(), is_digit))
        return std::nullopt;
    return text;
}

} // namespace client
