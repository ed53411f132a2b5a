#pragma once

#include "platform/environment.h"
#include "platform/process_list.h"
#include "platform/process_start.h"
#include "platform/scheme_handlers.h"

#include <string>

namespace client {

// The system facilities that finding, watching, starting and registering the game client use.
// Tests hand in fakes; the program uses `system_platform()`.
struct Platform {
    platform::Environment const& environment;
    platform::ProcessList const& processes;
    platform::ProcessStarter& starter;
    platform::SchemeHandlers& handlers;
    // The running program's own executable as text; empty when the system cannot tell.
    std::string own_exe;
};

[[nodiscard]] Platform system_platform();

} // namespace client
