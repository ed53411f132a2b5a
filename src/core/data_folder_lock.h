#pragma once

#include "platform/lock_file.h"

#include <chrono>
#include <expected>
#include <string>
#include <string_view>

// Locks that copies of the program take in turn on the files of one data folder. Each is a file in
// the data folder itself, so that every copy working there meets it: one started without a runtime
// folder (from ssh, cron or `sudo -u`), or with another, as much as one started from the desktop.
// The files hold nothing; no sweep, cloud copy or setup swap touches them, since none of their
// names is one that those ever take.
//
// The order in which the program's locks are taken, the one place it is written. A thread that
// holds one of them only ever waits for one further down this list, so no two threads or copies
// can wait for each other:
//   1. SYNC_LOCK (cloud/sync_lock.h): a cloud copy built, loaded or undone, within this process.
//   2. The mod records, "mod-records.lock" (mods/records_lock.h): from the read that decides a
//      change of the mod store to its save. A cloud load or undo holds them (under SYNC_LOCK) for
//      its whole swap, a delete for its switch-off, apply and move, potato mode around its switch.
//      A thread may take them again while it holds them.
//   3. The apply lock, "mod-apply.lock" (mods/apply_lock.h): one run of the apply engine, with the
//      records held or not.
//   4. One state file's load, change and save within this process (core/record_lock.h): nothing
//      is taken while it is held.
// The holds of working folders and temporary files (platform::HeldFile, platform::HeldFolder,
// core::FileChange) and the session watcher's lock (one per user, in the runtime folder) are only
// ever tried, never waited for, so they take no place in the order.
namespace core {

// Waits for the lock kept in the data-folder file `file_name` for as long as it takes. Fails only
// when that file cannot be used, in the player's words: "Vask couldn't use its lock file <path>,
// which keeps two copies of Vask from <guarded> at once: " and what went wrong with what to do.
[[nodiscard]] std::expected<platform::LockFile, std::string> lock_data_folder(
    std::string_view file_name, std::string_view guarded);

// The same, waiting at most `timeout`; a lock still held then fails as well.
[[nodiscard]] std::expected<platform::LockFile, std::string> lock_data_folder(
    std::string_view file_name, std::string_view guarded, std::chrono::milliseconds timeout);

} // namespace core
