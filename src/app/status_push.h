#pragma once

#include "shell/invoke.h"

#include <memory>

// The pages learn that the game client started or ended from the session watcher's looks instead
// of asking for the status every few seconds.
namespace app {

// The application whose pages hear of status changes, once its windows exist. Any thread.
void push_status_to(std::weak_ptr<shell::AppHandle>);

// Sends the event "status" with the reply of the `status` command, worked out on the main thread
// as the command is. Nothing while no application listens (a copy run only to watch a session).
// Any thread.
void push_status();

} // namespace app
