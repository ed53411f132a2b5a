#pragma once

#include "cloud/sync_steps.h"

#include <expected>
#include <string>

namespace cloud {

inline constexpr char const* CLOSE_CLIENT_TO_UNDO_MESSAGE = "Close Roblox before restoring your previous setup.";
inline constexpr char const* NOTHING_TO_UNDO_MESSAGE = "There is no previous cloud load to undo.";

// Brings back the setup that the last cloud load replaced: the live setup items are moved into a
// new "cloud-backups/before-undo-<nanoseconds>" folder and the kept ones into their place; an
// item the previous setup did not have is then absent, as it was. Gives that folder's full path.
// A move that fails puts back what was moved, leaves no "before-undo" folder unless something could
// not be put back (which the message then names) and keeps "cloud-undo.json", so the undo can be
// tried again. Failures of the file system are told in the player's words, naming what failed.
// Takes SYNC_LOCK and holds the mod records for its whole run; blocks; runs on a blocking worker.
[[nodiscard]] std::expected<std::string, std::string> undo_cloud_load(SyncSteps const& = system_sync_steps());

} // namespace cloud
