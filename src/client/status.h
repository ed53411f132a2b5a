#pragma once

#include "client/client_platform.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace client {

// The command `status`: {"installed","version","hash","path","running","handler","winePrefix"}
// about the newest installed client, whether it runs, whether this program handles the game's URI
// schemes, and the Wine prefix the client is looked for in ("" where it is looked for in folders
// the environment names). Never fails; the error side exists for the command table's sake. Main
// thread.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> status(Platform const& = system_platform());

} // namespace client
