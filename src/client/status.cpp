#include "client/status.h"

#include "client/player_install.h"
#include "client/processes.h"
#include "client/unicode_text.h"
#include "client/uri_handler.h"
#include "platform/process_start.h"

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
    auto const search = client_search(system.environment);
    reply["winePrefix"] = search.wine_prefix ? path_text(*search.wine_prefix) : "";
    auto searched = nlohmann::ordered_json::array();
    for (auto const& folder : search.folders)
        searched.push_back(path_text(folder));
    reply["searched"] = std::move(searched);
    // A client found is no client ready to play while what runs it is missing.
    reply["wineMissing"] = install && system.starter.start_obstacle(install->exe) == platform::wine_not_found();
    return reply;
}

} // namespace client
