#include "client/status.h"

#include "client/player_install.h"
#include "client/processes.h"
#include "client/unicode_text.h"
#include "client/uri_handler.h"
#include "platform/known_folders.h"

namespace client {

std::expected<nlohmann::ordered_json, std::string> status(Platform const& system)
{
    auto const install = find_player_install(system.environment);
    bool const running = roblox_running(system.processes);
    bool const handler = protocol_registered(system);
    nlohmann::ordered_json reply;
    reply["installed"] = install.has_value();
    reply["version"] = install ? install->version : "";
    reply["hash"] = install ? install->hash : "";
    reply["path"] = install ? path_text(install->folder) : "";
    reply["running"] = running;
    reply["handler"] = handler;
    // Where the client was looked for, for the pages' words when none was found.
    auto const prefix = platform::client_prefix(system.environment);
    reply["winePrefix"] = prefix ? path_text(*prefix) : "";
    return reply;
}

} // namespace client
