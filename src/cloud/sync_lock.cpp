/*
 * Lets one sync run at a time and, once a guard is left by an exception, refuses each later one
 * through a mark that nothing here clears.
 */
#include "cloud/sync_lock.h"

#include <atomic>
#include <exception>

namespace cloud {

namespace {

std::timed_mutex SYNC_LOCK;
std::atomic<bool> sync_broken { false };

} // namespace

SyncGuard::SyncGuard(std::unique_lock<std::timed_mutex> lock)
    : m_lock(std::move(lock))
    , m_exceptions_at_start(std::uncaught_exceptions())
{ }

SyncGuard::~SyncGuard()
{
    // A moved-from guard owns no lock and must not set the mark.
    if (m_lock.owns_lock() && std::uncaught_exceptions() > m_exceptions_at_start)
        sync_broken.store(true);
}

std::expected<SyncGuard, std::string> lock_sync()
{
    if (sync_broken.load())
        return std::unexpected(std::string(SYNC_BUSY_MESSAGE));
    std::unique_lock lock(SYNC_LOCK);
    // Asked again because the holder waited for may have set the mark meanwhile.
    if (sync_broken.load())
        return std::unexpected(std::string(SYNC_BUSY_MESSAGE));
    return SyncGuard(std::move(lock));
}

bool wait_sync_idle(std::chrono::milliseconds timeout)
{
    std::unique_lock lock(SYNC_LOCK, std::defer_lock);
    return lock.try_lock_for(timeout);
}

} // namespace cloud
