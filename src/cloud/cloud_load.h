#pragma once

#include "cloud/sync_steps.h"

#include <expected>
#include <string>
#include <string_view>

// Loading a downloaded cloud copy in place of the local setup ("settings.json", "perf.json",
// "overlay.json" and the "mods" folder). The copy is tested whole and unpacked into a staging
// folder first; only then are the four items swapped, each old one kept in a backup folder that
// an undo can bring back. Nothing else of the data folder is touched, nor the game client.
namespace cloud {

inline constexpr char const* CLOSE_CLIENT_TO_LOAD_MESSAGE = "Close Roblox before loading a cloud setup.";
inline constexpr char const* CLIENT_STARTED_MESSAGE = "Roblox started during download. Close it and try again.";

// Takes SYNC_LOCK ("Sync is busy." when it is broken), then holds the mod records
// (mods::hold_mod_records) against every copy of the program, runs `apply_cloud_copy` and lets both go.
// Blocks; runs on a blocking worker.
[[nodiscard]] std::expected<std::string, std::string> load_cloud_copy(
    std::string_view bytes, SyncSteps const& = system_sync_steps());

// The load itself, for a caller that holds SYNC_LOCK and the mod
// records: gives the full path of the backup folder
// ("cloud-backups/<nanoseconds>") that keeps the replaced setup, or one message. Onto a data folder
// that holds none of the four items there is nothing to keep: no backup folder is made, no undo
// record is written (one of an earlier load goes), and the path given is empty. A ledger of applied
// files that cannot be read, with a client installed, refuses the load before anything changes. The
// copy is staged in a change of its own (core::FileChange) and the four items are swapped, and the
// undo record written, as that one change: a copy refused for any reason, or a swap that fails
// half-way, leaves the data folder as it was, and a load cut off by a kill is finished at the next
// start. The staging goes with the change on every way out, and so does the backup folder of a load
// that fails or is cut off before its swap; a backup folder of an earlier load is never met, even
// when the clock repeats an instant. Failures of the file system are told in the player's words,
// naming what failed.
[[nodiscard]] std::expected<std::string, std::string> apply_cloud_copy(
    std::string_view bytes, SyncSteps const& = system_sync_steps());

} // namespace cloud
