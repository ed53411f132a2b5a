#include "client/status.h"

#include "client/player_install.h"
#include "client/processes.h"
#include "client/unicode_text.h"
#include "client/uri_handler.h"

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
    return reply;
}

} // namespace client
