#pragma once

#include "client/player_install.h"

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace client {

// "Enter a place ID or a link to a game on roblox.com.": every target the rules cannot read.
[[nodiscard]] std::string refusal_message();
// "Roblox isn't installed. Install it from roblox.com first." where nothing could be searched;
// otherwise the message names where the client was looked for (the Wine prefix that holds every
// folder searched, else the folders themselves), where to get it and that Wine installs it, and
// how to point the program elsewhere.
[[nodiscard]] std::string not_installed_message(ClientSearch const& = {});

// What the user picked (nothing, a place ID, a game or share link of the platform's web site,
// or one of the game's own URIs) as the client's launch URI: none to start it without one, or
// the refusal message for a target that cannot be read.
[[nodiscard]] std::expected<std::optional<std::string>, std::string> launch_uri_for(
    std::optional<std::string_view> target);

// The value of the link's first query parameter whose key matches `key` without regard to
// ASCII case, when that value has 1 to 127 characters of A-Z, a-z, 0-9, "-" and "_"; not
// percent-decoded. The query runs from the first "?" to the first "#" after it.
[[nodiscard]] std::optional<std::string_view> query_value(std::string_view link, std::string_view key);

// The run of ASCII digits at the start of the text, possibly empty.
[[nodiscard]] std::string_view leading_digits(std::string_view text);

// The text when every character is an ASCII digit, else none.
[[nodiscard]] std::optional<std::string_view> digits_only(std::string_view text);

} // namespace client
