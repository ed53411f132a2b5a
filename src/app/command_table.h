#pragma once

#include "app/dispatcher.h"

#include <memory>
#include <span>
#include <string_view>

namespace app {

// The event that tells a page how far the `mod_create` it sent with a `progressKey` has come:
// {"progressKey": that key, "done": steps done, "total": steps in all}, done counting up from 1.
inline constexpr std::string_view MOD_CREATE_PROGRESS_EVENT = "mod-create-progress";

// Every command of the front end whose body exists, by name. The one place that knows them all.
[[nodiscard]] std::span<Command const> command_table();

// Installs what the bodies need from the process (its arguments, the URI-scheme registration).
// The start-up calls it once, before the shell delivers its first request; until then the
// context is empty.
void install_command_context(std::shared_ptr<CommandContext const> context);

// The shell's command handler, in the form of `shell::CommandHandler`: dispatches one request
// over `command_table()` with the installed context. Called on the main thread.
bool handle_invoke(shell::InvokeRequest request);

// A handler that dispatches over `command_table()` with `context` instead of the installed one.
[[nodiscard]] shell::CommandHandler command_handler(std::shared_ptr<CommandContext const> context);

} // namespace app
