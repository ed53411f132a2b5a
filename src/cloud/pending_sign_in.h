#pragma once

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// PENDING_SIGN_IN: the one device sign-in in progress in this process, behind its own lock.
namespace cloud {

struct PendingSignIn {
    std::string endpoint; // the validated service origin the sign-in began with
    std::string deviceCode; // sent back when polling; never shown
    std::uint64_t expiresAt = 0; // Unix seconds
    bool operator==(PendingSignIn const&) const = default;
};

inline constexpr char const* SIGN_IN_BUSY_MESSAGE = "Sign-in is busy.";

// The held lock of PENDING_SIGN_IN. A holder that is left by an exception (an internal fault)
// marks the lock broken for the rest of the run, as the slot may then be half changed; later
// holders see the mark and still reach the slot. Hold it only for short stretches, never across
// a network request.
class PendingSignInLock {
public:
    PendingSignInLock(PendingSignInLock&&) = delete;
    PendingSignInLock& operator=(PendingSignInLock&&) = delete;
    ~PendingSignInLock();

    [[nodiscard]] bool broken() const { return m_broken; }
    [[nodiscard]] std::optional<PendingSignIn>& slot() { return m_slot; }

private:
    friend PendingSignInLock lock_pending_sign_in();
    PendingSignInLock(std::unique_lock<std::mutex>, std::optional<PendingSignIn>& slot, bool broken);

    std::unique_lock<std::mutex> m_lock;
    std::optional<PendingSignIn>& m_slot;
    bool m_broken;
    int m_exceptions_at_start;
};

// Takes the lock and returns it held, with whether it carries the broken mark. Blocks while
// another thread holds it.
[[nodiscard]] PendingSignInLock lock_pending_sign_in();

// Empties the slot unless the lock is marked broken. Never fails.
void cancel_pending_sign_in();

// Empties the slot and clears the broken mark: for tests, which share one process-wide slot.
void reset_pending_sign_in();

} // namespace cloud
