#pragma once

#include "platform/process_list.h"
#include "platform/window_owners.h"

#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace perf {

// What the list of applications that may be closed is made from.
struct AppSources {
    std::vector<platform::ProcessInfo> processes;
    std::uint32_t user = 0; // whose processes may be closed
    std::uint32_t self = 0; // this program's process
    platform::WindowOwners windows;
    // The programs of the user's application menu, ASCII lower-cased.
    std::set<std::string> menu_programs;
};

// The executable names the user may ask to close during a game session: the programs of `user`
// that have a window of their own, or that an entry of the application menu starts as its own
// program (a shell or a language's runtime, which runs the programs of others, only with a
// window), native or run through Wine; never a process that draws the desktop, a program of the system (Wine's services, the
// Windows system programs), the game client, or this program (by its process and by its name,
// which a session watcher of it also has). Spelled as the process list gives them, sorted and
// made unique without regard to ASCII case (the first listed spelling stays). Any thread.
[[nodiscard]] std::vector<std::string> closable_apps(AppSources const&);

// The processes that a name of this list (ASCII case ignored) stands for, in list order: those the
// name is offered for by the rule above, and no other process of that name, so that closing a
// runtime's windowed program leaves its windowless namesakes (a background "java") running. Any
// thread.
[[nodiscard]] std::vector<platform::ProcessInfo> processes_to_close(AppSources const&, std::string_view name);

} // namespace perf
