#include "app/command_context.h"
#include "app/modes.h"

#include "client/launch.h"
#include "client/player_install.h"
#include "client/processes.h"
#include "client/uri_handler.h"
#include "core/data_folder.h"
#include "perf/revert.h"

#include <filesystem>

namespace app {

ModeSteps system_mode_steps()
{
    ModeSteps steps;
    steps.roblox_running = [] { return client::roblox_running(); };
    steps.client_installed = [] { return client::find_player_install().has_value(); };
    steps.launch_player
        = [](std::optional<std::string> const& uri) { return client::launch_player(uri, system_launch_steps()); };
    steps.load_perf = [] { return core::load_perf(); };
    steps.register_protocol = [] { return client::register_protocol(); };
    steps.unregister_protocol = [] { return client::unregister_protocol(); };
    steps.perf_revert = [] { return perf::perf_revert(); };
    steps.session_recorded = [] { return session_recorded(); };
    // FIXME: the session watcher (`watch_session_wait`, `recover_leftover_session`) and switching
    // all mods off (`disable_all_mods`) join here once those modules exist. Until then a mode runs
    // the steps it has and ends with exit code 1 where a missing one had work to do.
    return steps;
}

bool session_recorded()
{
    std::error_code error;
    return std::filesystem::exists(core::data_dir() / "session.json", error);
}

} // namespace app
