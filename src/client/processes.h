#pragma once

#include "platform/process_list.h"

#include <string_view>
#include <vector>

namespace client {

// The running processes, in the system's order; empty when they cannot be listed. Any thread.
[[nodiscard]] std::vector<platform::ProcessInfo> list_processes(
    platform::ProcessList const& = platform::system_process_list());

// Whether `name` is the game client's process name, "RobloxPlayerBeta.exe" in any ASCII case.
[[nodiscard]] bool is_client_process_name(std::string_view name);

// Whether any process of the game client runs, whoever started it and from wherever: the client
// is known by its executable's name only, never by its path. Any thread.
[[nodiscard]] bool roblox_running(platform::ProcessList const& = platform::system_process_list());

} // namespace client
