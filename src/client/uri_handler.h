#pragma once

#include "client/client_platform.h"
#include "platform/registry.h"

#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// Making this program the handler of the game's URI schemes in the current user's registry,
// giving the schemes back, and telling whether it is the handler. `handlerWanted` and
// `protocolBackup` of "settings.json" are the only settings kept. Main thread.
namespace client {

inline constexpr std::array<char const*, 2> SCHEMES = { "roblox-player", "roblox" };

// A registry value as text: strings as stored (never expanded), the items of a multi-string
// joined by line feeds, trailing NULs dropped; any other type fails like a missing value.
[[nodiscard]] std::expected<std::string, std::string> read_value_text(
    platform::Registry const&, std::string_view key, std::string_view name);

// The open command of a scheme, or none.
[[nodiscard]] std::optional<std::string> read_scheme_command(std::string_view scheme, platform::Registry const&);

// Whether the command names this program's executable anywhere, without regard to case.
[[nodiscard]] bool command_is_ours(std::string_view command, std::string_view own_exe);

// This program's open command: "\"<own exe>\" --uri \"%1\"".
[[nodiscard]] std::string own_command(std::string_view own_exe);
// The game client's open command: "\"<exe>\" %1".
[[nodiscard]] std::string client_command(std::string_view exe);

// Gives the scheme's key a "URL Protocol" text value (when it has none) and `command` as its
// open command; other values and subkeys stay.
[[nodiscard]] std::expected<void, std::string> write_scheme_keys(
    std::string_view scheme, std::string_view command, platform::Registry&);

// Takes both schemes over. Keeps each scheme's earlier command of another program in
// `protocolBackup` and sets `handlerWanted`; the settings are saved before any key is written,
// and a failed save writes none. Fails with the save's or the registry's error text.
[[nodiscard]] std::expected<void, std::string> register_protocol(Platform const& = system_platform());

// Gives back each scheme whose command is ours: its backup when that still names an existing
// file, else the installed client's command, else the scheme's key is deleted. Then clears
// `handlerWanted` and every backup; a failed key write changes no setting.
[[nodiscard]] std::expected<void, std::string> unregister_protocol(Platform const& = system_platform());

// Whether both schemes' open commands are ours. Never fails.
[[nodiscard]] bool protocol_registered(Platform const& = system_platform());

} // namespace client
