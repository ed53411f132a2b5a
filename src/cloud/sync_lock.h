#pragma once

#include <chrono>
#include <expected>
#include <mutex>
#include <string>

// SYNC_LOCK: serialises building, loading and undoing a cloud copy within the process. It comes
// first in the order of the program's locks (core/data_folder_lock.h).
namespace cloud {

inline constexpr char const* SYNC_BUSY_MESSAGE = "Sync is busy.";

// The held lock. A holder left by an exception marks the lock broken for the rest of the run,
// since the files it was replacing may be half changed; every later taker then fails.
class SyncGuard {
public:
    SyncGuard(SyncGuard&&) noexcept = default;
    SyncGuard& operator=(SyncGuard&&) noexcept = delete;
    SyncGuard(SyncGuard const&) = delete;
    ~SyncGuard();

private:
    friend std::expected<SyncGuard, std::string> lock_sync();
    explicit SyncGuard(std::unique_lock<std::timed_mutex>);
    std::unique_lock<std::timed_mutex> m_lock;
    int m_exceptions_at_start;
};

// Waits for the lock as long as it takes; fails with "Sync is busy." when it is marked broken.
[[nodiscard]] std::expected<SyncGuard, std::string> lock_sync();

// Whether no cloud copy is being built, loaded or undone, waiting at most `timeout` for one that
// is. Takes the lock for a moment only.
[[nodiscard]] bool wait_sync_idle(std::chrono::milliseconds timeout);

} // namespace cloud
