#pragma once

#include "cloud/sync_steps.h"

#include <expected>
#include <filesystem>
#include <string>

namespace cloud {

// What becomes of an item already moved into place when a later move fails.
enum class OnRollback {
    // Deleted: it came from a staging folder that is thrown away anyway.
    RemoveIncoming,
    // Moved back where it came from: it is a kept setup that must survive the failure.
    ReturnIncoming,
};

// Puts the setup items of `incoming` in place of those of `live`, item by item in SETUP_ITEMS
// order: each live item is first moved into `aside` under its own name, then the incoming one
// (when there is one) takes its place. When a move fails, every item already handled is put
// back as it was, as far as the moves back succeed, and the failed move's system text is
// returned. Holds no lock; the callers hold SYNC_LOCK.
[[nodiscard]] std::expected<void, std::string> swap_setup(std::filesystem::path const& live,
    std::filesystem::path const& incoming, std::filesystem::path const& aside, OnRollback, SyncSteps const&);

} // namespace cloud
