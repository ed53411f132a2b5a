#pragma once

#include "shell/invoke.h"

#include <string>
#include <vector>

namespace app {

// The windowed start: builds the window shell with its plug-ins (single-instance guard, link
// opener, file dialogs, hotkey service), the command handler and the application description, and
// runs its event loop on this thread. Returns the exit code the application was told to exit with
// (0 also when a running copy took over this start). When the shell cannot be built it writes
// "error while running Vask: …" to the error output and returns EXIT_SHELL_FAILED.
[[nodiscard]] int run_windowed(std::vector<std::string> const& args, shell::CommandHandler handler);

inline constexpr int EXIT_SHELL_FAILED = 101;

// The single-instance key: the application identifier, the user, and the data folder in use
// (wherever it comes from), so that two copies on different data folders keep apart and tests
// never hand their start to a user's copy.
[[nodiscard]] std::string instance_key(std::string const& identifier, unsigned uid);

// Until the dispatcher is installed, every command is answered "Command {} not found".
[[nodiscard]] shell::CommandHandler unknown_command_handler();

} // namespace app
