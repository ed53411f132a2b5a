#include "app/session_watcher.h"
#include "app/status_push.h"

#include "net/ping_poller.h"
#include "overlay/values.h"
#include "platform/ascii.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <string>

namespace app {

session::WatcherDeps build_watcher_deps(
    bool automation_build, platform::Environment const& environment, platform::ProcessList const& processes)
{
    auto deps = session::system_watcher_deps();
    if (automation_build) {
        if (auto name = environment.get("VASK_TEST_CLIENT_NAME"); name && !name->empty()) {
            deps.client_running = [&processes, name = *name, user = platform::current_user_id()] {
                auto const list = processes.running();
                return std::any_of(list.begin(), list.end(), [&](auto const& process) {
                    return process.uid == user && platform::equal_ignoring_ascii_case(process.name, name);
                });
            };
        }
    }
    // The overlay and ping threads rest while no game runs; the watcher's look that finds the
    // client wakes them (only that one: a wake at every look would end the overlay's wait for the
    // desktop every few seconds of a game). The pages hear from here when the client starts or
    // ends, instead of asking every few seconds.
    deps.client_running = [running = std::move(deps.client_running), last = std::make_shared<std::optional<bool>>()] {
        bool const found = running();
        if (found && *last != true) {
            overlay::wake_overlay();
            net::wake_ping();
        }
        if (last->has_value() && **last != found)
            push_status();
        *last = found;
        return found;
    };
    return deps;
}

session::WatcherDeps system_watcher_deps()
{
    return build_watcher_deps(VASK_AUTOMATION_BUILD, platform::process_environment(), platform::system_process_list());
}

} // namespace app
