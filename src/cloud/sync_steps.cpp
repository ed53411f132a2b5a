#include "cloud/sync_steps.h"

#include "client/processes.h"
#include "core/clock.h"
#include "core/data_folder.h"
#include "core/state_files.h"

#include <charconv>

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

platform::TreePath free_stamped_place(
    platform::TreePath const& folder, std::string_view prefix, std::string const& stamp)
{
    std::uint64_t number = 0;
    (void)std::from_chars(stamp.data(), stamp.data() + stamp.size(), number);
    auto place = folder.child(std::string(prefix) + stamp);
    // A bound on the search: past it the change refuses to move over what is there, and says so.
    for (int tries = 0; tries < 1000 && platform::entry_kind(place); ++tries)
        place = folder.child(std::string(prefix) + std::to_string(++number));
    return place;
}

} // namespace cloud
