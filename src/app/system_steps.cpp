/*
 * Binds each step the app modes call to the real client, mods, perf, platform and session
 * functions. Building the set runs none of them: each lambda does its work only when a mode calls
 * it, so every call sees the state of that moment.
 */
#include "app/command_context.h"
#include "app/modes.h"
#include "app/session_watcher.h"

#include "client/launch.h"
#include "client/player_install.h"
#include "client/processes.h"
#include "client/uri_handler.h"
#include "mods/mod_operations.h"
#include "perf/flag_file.h"
#include "perf/revert.h"
#include "platform/desktop_notices.h"
#include "session/live_session.h"
#include "session/session_steps.h"
#include "session/watcher.h"

#include <iostream>

namespace app {

ModeSteps system_mode_steps()
{
    ModeSteps steps;
    steps.roblox_running = [] { return client::roblox_running(); };
    steps.client_installed = [] { return client::find_player_install().has_value(); };
    steps.launch_player
        = [](std::optional<std::string> const& uri) { return client::launch_player(uri, system_launch_steps()); };
    // Only success or failure gets through; the reason a notice failed is dropped here.
    steps.tell_player = [](std::string const& message) { return platform::show_desktop_notice(message).has_value(); };
    steps.load_perf = [] { return core::load_perf(); };
    steps.register_protocol = [] { return client::register_protocol(); };
    steps.unregister_protocol = [] { return client::unregister_protocol(); };
    steps.perf_revert = [] { return perf::perf_revert(); };
    // Asks at call time which flags are left, and prints nothing when the notice is empty.
    steps.tell_flags_left = [] {
        if (auto const notice = perf::flags_left_notice(perf::flags_left_in_client()); !notice.empty())
            std::cout << notice << std::endl;
    };
    steps.tell_failure = [](std::string const& message) { std::cerr << message << std::endl; };
    steps.session_recorded = [] { return session_recorded(); };
    steps.disable_all_mods = []() -> std::expected<std::size_t, std::string> {
        auto report = mods::disable_all_mods();
        if (!report)
            return std::unexpected(report.error());
        // Mods that failed one by one are a count, not an error: two failures give the value 2,
        // and 0 means none failed.
        return report->errors.size();
    };
    steps.watch_session_wait = [] { session::watch_session(true, system_watcher_deps()); };
    steps.recover_leftover_session = [] {
        // One set of deps serves both arguments and lives until the call returns.
        auto const deps = system_watcher_deps();
        session::recover_leftover_session(deps.system, deps.client_running);
    };
    return steps;
}

bool session_recorded()
{
    return session::live_session_recorded();
}

} // namespace app
