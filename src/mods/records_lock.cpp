/*
 * Lets one thread take the records lock repeatedly: a per-thread count sends nested requests past
 * the lock file, and each hold's destructor takes back its own count.
 */
#include "mods/records_lock.h"

#include "core/data_folder_lock.h"

#include <utility>

namespace mods {

namespace {

constexpr char const* RECORDS_LOCK_FILE = "mod-records.lock";

// How many holds this thread has; the lock itself is taken by the first only.
thread_local int holds_on_this_thread = 0;

} // namespace

ModRecordsHold::ModRecordsHold(std::optional<platform::LockFile> lock)
    : m_lock(std::move(lock))
{
    ++holds_on_this_thread;
}

// The count passes to the new hold; otherwise the moved-from one would lower it too.
ModRecordsHold::ModRecordsHold(ModRecordsHold&& other) noexcept
    : m_lock(std::move(other.m_lock))
    , m_live(std::exchange(other.m_live, false))
{ }

ModRecordsHold::~ModRecordsHold()
{
    if (m_live)
        --holds_on_this_thread;
}

std::expected<ModRecordsHold, std::string> hold_mod_records()
{
    if (holds_on_this_thread > 0)
        return ModRecordsHold(std::nullopt);
    // A failure returns before any hold exists, leaving the count unchanged.
    auto lock = core::lock_data_folder(RECORDS_LOCK_FILE, "changing your mods");
    if (!lock)
        return std::unexpected(lock.error());
    return ModRecordsHold(std::move(*lock));
}

} // namespace mods
