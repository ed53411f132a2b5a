#pragma once

#include "platform/lock_file.h"

#include <expected>
#include <optional>
#include <string>

namespace mods {

// The mod records held for one change, from the read that decides it to the save that makes it,
// against every other thread and every other copy of the program: two switch-ons of one exclusive
// kind made at once would each read the other still off and both stay on. A thread that holds the
// records may take them again (potato mode holds them around a switch that takes them itself);
// they are let go when the outermost hold goes. A hold belongs to the thread that took it. The lock
// is the data folder's file "mod-records.lock"; where it stands among the other locks is written
// in core/data_folder_lock.h.
class ModRecordsHold {
public:
    ModRecordsHold(ModRecordsHold&&) noexcept;
    ModRecordsHold& operator=(ModRecordsHold&&) = delete;
    ModRecordsHold(ModRecordsHold const&) = delete;
    ModRecordsHold& operator=(ModRecordsHold const&) = delete;
    ~ModRecordsHold();

private:
    friend std::expected<ModRecordsHold, std::string> hold_mod_records();
    explicit ModRecordsHold(std::optional<platform::LockFile>);

    std::optional<platform::LockFile> m_lock; // nothing for a hold inside another of this thread
    bool m_live = true;
};

// Waits until no one else holds the records. Fails only when the lock itself cannot be used, with a
// message for the player.
[[nodiscard]] std::expected<ModRecordsHold, std::string> hold_mod_records();

} // namespace mods
