/*
 * Takes the lock on changing the client's files; both forms pass the same file name and text, so a
 * waiting caller and a timed one exclude each other.
 */
#include "mods/apply_lock.h"

#include "core/data_folder_lock.h"

namespace mods {

namespace {
constexpr char const* APPLY_LOCK_FILE = "mod-apply.lock";
constexpr char const* APPLY_GUARDS = "changing Roblox's files";
} // namespace

std::expected<platform::LockFile, std::string> lock_apply()
{
    return core::lock_data_folder(APPLY_LOCK_FILE, APPLY_GUARDS);
}

std::expected<platform::LockFile, std::string> lock_apply_for(std::chrono::milliseconds timeout)
{
    return core::lock_data_folder(APPLY_LOCK_FILE, APPLY_GUARDS, timeout);
}

} // namespace mods
