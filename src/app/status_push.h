#pragma once

#include "shell/invoke.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <memory>
#include <string>

// The pages learn that the game client started or ended from the session watcher's looks, and that
// the mods were brought into a client that came back, without asking.
namespace app {

// The application whose pages hear of status changes, once its windows exist. Any thread.
void push_status_to(std::weak_ptr<shell::AppHandle>);

// Sends the event "status" with the reply of the `status` command, worked out on the main thread
// as the command is. Nothing while no application listens (a copy run only to watch a session).
// Any thread.
void push_status();

// Sends the event "mods-applied": the client's files were brought in line with the stored mods
// without a command of the pages'. Any thread.
void push_mods_applied();

// The reply of the `status` command, whose look at the client also tells `client_return` whether
// the client is back: the client module's, with "dataProblems" after it, what is said of each change
// of the data folder that could not be finished (core::unfinished_change_problems). Main thread, as
// the command.
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> status_reply();

} // namespace app
