#pragma once

#include "shell/invoke.h"

#include <string>
#include <vector>

namespace app {

// A second windowed start handed to this copy: brings "main" forward (show, unminimise, focus)
// and, when its arguments hold "--page" followed by a value, sends the event "navigate" with that
// value. Only the first "--page" counts. Main thread.
void on_second_instance(shell::AppHandle&, std::vector<std::string> const& args, std::string const& working_folder);

} // namespace app
