#pragma once

#include "platform/environment.h"
#include "platform/process_list.h"
#include "session/watcher.h"

// The session watcher as this program runs it.
namespace app {

// The watcher of the real computer. An automation build (and only one) takes the name of the
// game client's process from VASK_TEST_CLIENT_NAME when it is set, so that an end-to-end test
// can watch its own stand-in client beside the fake clients of other tests on the machine. A look
// that finds the client wakes the resting overlay and ping threads; one that finds it started or
// ended since the look before pushes the status to the pages.
[[nodiscard]] session::WatcherDeps build_watcher_deps(
    bool automation_build, platform::Environment const&, platform::ProcessList const&);

[[nodiscard]] session::WatcherDeps system_watcher_deps();

} // namespace app
