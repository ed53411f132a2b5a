#pragma once

#include "client/client_platform.h"

#include <expected>
#include <nlohmann/json.hpp>
#include <string>

namespace client {

// The command `status`: {"installed","version","hash","path","running","handler","winePrefix",
// "searched","wineMissing"} about the newest installed client, whether it runs, whether this
// program handles the game's URI schemes, where the client is looked for (the Wine prefix that
// holds every folder searched, "" where the environment names a folder; the folders searched, in
// order), and whether the client found is a Windows program with no Wine to run it. Never fails;
// the error side exists for the command table's sake. Main thread.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> status(Platform const& = system_platform());

} // namespace client
