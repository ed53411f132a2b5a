#pragma once

#include "app/command_context.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

// The small commands of the command layer, answered within the call: the first page, the
// settings record, favourites and accent, the URI-scheme handler switch, the release notes, and
// the two cloud commands whose whole work is local. Each returns its reply or one message.
namespace app {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// The argument after the first "--page" (compared byte for byte), or null.
[[nodiscard]] CommandResult initial_page(std::span<std::string const> arguments);

[[nodiscard]] CommandResult get_settings();
// "Invalid colour" unless "#" and six hex digits; the accent is stored as given.
[[nodiscard]] CommandResult set_accent(std::string_view accent);
// True when the game is now a favourite.
[[nodiscard]] CommandResult toggle_favourite(std::uint64_t universe_id);
// True when both schemes are handled by this program after the change.
[[nodiscard]] CommandResult set_handler(ProtocolRegistration const&, bool enabled);

// The release notes of this version, byte for byte.
extern std::string_view const RELEASE_NOTES;
inline constexpr char const* SEEN_VERSION_FILE = "seen-version.json";

[[nodiscard]] CommandResult release_info(std::string_view version);
[[nodiscard]] CommandResult release_seen(std::string_view version);

// `built_in_origin` is the service origin in force while "cloud.json" names none.
[[nodiscard]] CommandResult cloud_configure(std::string_view built_in_origin, std::string_view url);
[[nodiscard]] CommandResult cloud_cancel();

} // namespace app
