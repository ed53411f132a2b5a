#include "cloud/sync_steps.h"

#include "client/processes.h"
#include "core/clock.h"
#include "core/data_folder.h"
#include "core/state_files.h"

namespace cloud {

SyncSteps system_sync_steps()
{
    return {
        .client_running = [] { return client::roblox_running(); },
        // No link inside the data folder is followed.
        .move = {},
        .nanos = core::unix_nanos,
    };
}

std::expected<std::string, std::string> folder_stamp(SyncSteps const& steps)
{
    auto const nanos = steps.nanos();
    if (nanos == 0)
        return std::unexpected(std::string("The system clock is set before 1970."));
    return std::to_string(nanos);
}

} // namespace cloud
