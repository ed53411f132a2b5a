#pragma once

#include "platform/lock_file.h"

#include <chrono>
#include <expected>
#include <string>

namespace mods {

// Serialises the apply engine across threads and across copies of the program on one data folder:
// the command-line modes can bring the client's files in line while the windowed application does
// the same. The lock is the data folder's file "mod-apply.lock"; where it stands among the other
// locks is written in core/data_folder_lock.h. Fails only when the lock itself cannot be used (or,
// for the second, is still held after `timeout`), with a message for the player.
[[nodiscard]] std::expected<platform::LockFile, std::string> lock_apply();
[[nodiscard]] std::expected<platform::LockFile, std::string> lock_apply_for(std::chrono::milliseconds timeout);

} // namespace mods
