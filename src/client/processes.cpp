/*
 * Takes one listing of the processes per call and looks in it for an entry with the right owner
 * and name.
 */
#include "client/processes.h"
#include "platform/ascii.h"

#include "client/player_install.h"
#include "client/unicode_text.h"

#include <algorithm>

namespace client {

std::vector<platform::ProcessInfo> list_processes(platform::ProcessList const& processes)
{
    return processes.running();
}

bool is_client_process_name(std::string_view name)
{
    return platform::equal_ignoring_ascii_case(name, CLIENT_EXE);
}

bool roblox_running(platform::ProcessList const& processes, std::uint32_t user)
{
    auto const list = list_processes(processes);
    // An empty list gives false, so a listing that failed reads as no game running.
    return std::any_of(list.begin(), list.end(),
        [user](auto const& process) { return process.uid == user && is_client_process_name(process.name); });
}

} // namespace client
