#pragma once

#include "client/client_platform.h"
#include "client/registry_file.h"

#include <array>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Making this program the handler of the game's URI schemes on the desktop, giving the schemes
// back, and telling whether it is the handler. `handlerWanted` and `protocolBackup` of
// "settings.json" are the only settings kept; a backup is the handler the desktop had before.
// Main thread, or a command-line mode before any window exists.
namespace client {

inline constexpr std::array<char const*, 2> SCHEMES = { "roblox-player", "roblox" };

// Takes both schemes over. Keeps each scheme's earlier handler of another program in
// `protocolBackup`, saved before the desktop is touched (a failed save changes nothing there),
// and sets `handlerWanted` once the desktop took the schemes: a refusal of the desktop leaves the
// settings as they were. Fails with the save's or the desktop's message.
[[nodiscard]] std::expected<void, std::string> register_protocol(Platform const& = system_platform());

// Gives back each scheme whose handler is ours: to its backup as it was kept, also while the
// entries it names are not installed, else to whatever the desktop picks by itself (the client's
// own handler, where Wine made one).
// Then clears `handlerWanted` and every backup; a failure on the desktop's side changes no setting.
[[nodiscard]] std::expected<void, std::string> unregister_protocol(Platform const& = system_platform());

// Whether both schemes' handler is ours and starts this executable. Never fails.
[[nodiscard]] bool protocol_registered(Platform const& = system_platform());

// Whether an open command of the earlier registry-file records names this program's executable
// anywhere, without regard to case.
[[nodiscard]] bool command_is_ours(std::string_view command, std::string_view own_exe);

// Takes over, once, the records of the earlier handler that kept the schemes in a file of
// registry values of its own: when they gave both schemes to this program, `handlerWanted` is set
// (the next start hands the schemes to the desktop); backups taken from that file, which name no
// handler of the desktop, are dropped. The file is removed once the settings are saved; while
// they cannot be, it stays for the next try.
void adopt_registry_file(Platform const& = system_platform(), std::filesystem::path const& = default_registry_file());

} // namespace client
