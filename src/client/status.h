#pragma once

#include "client/client_platform.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace client {

// The command `status`: {"installed","version","hash","path","running","handler"} about the
// newest installed client, whether it runs and whether this program handles the game's URI
// schemes. Never fails; the error side exists for the command table's sake. Main thread.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> status(Platform const& = system_platform());

} // namespace client
