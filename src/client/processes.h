#pragma once

#include "platform/process_list.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace client {

// The running processes, in the system's order; empty when they cannot be listed. Any thread.
[[nodiscard]] std::vector<platform::ProcessInfo> list_processes(
    platform::ProcessList const& = platform::system_process_list());

// Whether `name` is the game client's process name, "RobloxPlayerBeta.exe" in any ASCII case.
[[nodiscard]] bool is_client_process_name(std::string_view name);

// Whether a game client of `user` runs, from wherever it was started: the client is known by its
// executable's name only, never by its path. Another user's game on a shared computer is theirs:
// it starts no session here and holds up no file work of ours. Any thread.
[[nodiscard]] bool roblox_running(
    platform::ProcessList const& = platform::system_process_list(), std::uint32_t user = platform::current_user_id());

} // namespace client
