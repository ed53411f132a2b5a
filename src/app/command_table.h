#pragma once

#include "app/dispatcher.h"

#include <memory>
#include <span>

namespace app {

// Every command of the front end whose body exists, by name. The one place that knows them all.
[[nodiscard]] std::span<Command const> command_table();

// The shell's command handler: dispatches over `command_table()`.
bool handle_invoke(std::shared_ptr<CommandContext const> const& context, shell::InvokeRequest request);

// `handle_invoke` bound to the context, in the form the shell takes.
[[nodiscard]] shell::CommandHandler command_handler(std::shared_ptr<CommandContext const> context);

} // namespace app
