#pragma once

#include "shell/invoke.h"

#include <string>
#include <string_view>
#include <vector>

namespace app {

// Followed by a message: the windowed start shows it as a failed start of the game. A link whose
// start failed, where the desktop takes no notice, opens the window this way (or hands this to
// the running copy).
inline constexpr std::string_view LAUNCH_FAILED_ARGUMENT = "--launch-failed";

// Sends the main window's page the event "launch-failed" with the message that follows the first
// LAUNCH_FAILED_ARGUMENT, as soon as the page listens for it; nothing when there is none.
void tell_launch_failure(shell::AppHandle&, std::vector<std::string> const& args);

// A second windowed start handed to this copy: brings "main" forward (show, unminimise, focus)
// and, when its arguments hold "--page" followed by a value, sends the event "navigate" with that
// value. Only the first "--page" counts. A failed start it was handed goes to the page
// (tell_launch_failure). Main thread.
void on_second_instance(shell::AppHandle&, std::vector<std::string> const& args, std::string const& working_folder);

} // namespace app
