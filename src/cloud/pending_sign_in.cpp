/*
 * One process-wide slot is reached through a lock object that carries the broken mark as it stood
 * when the mutex was taken. Its destructor sets the mark during unwinding, and later holders must
 * ask for it themselves.
 */
#include "cloud/pending_sign_in.h"

#include <exception>

namespace cloud {

namespace {

struct Slot {
    std::mutex mutex;
    std::optional<PendingSignIn> sign_in; // guarded by mutex
    bool broken = false; // guarded by mutex
};

Slot& pending_sign_in()
{
    static Slot slot;
    return slot;
}

} // namespace

PendingSignInLock::PendingSignInLock(std::unique_lock<std::mutex> lock, std::optional<PendingSignIn>& slot, bool broken)
    : m_lock(std::move(lock))
    , m_slot(slot)
    , m_broken(broken)
    , m_exceptions_at_start(std::uncaught_exceptions())
{ }

PendingSignInLock::~PendingSignInLock()
{
    // A higher count than at the start means this scope is being unwound. The members go after
    // this body, so the mark is written with the mutex still held.
    if (std::uncaught_exceptions() > m_exceptions_at_start)
        pending_sign_in().broken = true;
}

PendingSignInLock lock_pending_sign_in()
{
    auto& slot = pending_sign_in();
    std::unique_lock lock(slot.mutex);
    bool const broken = slot.broken;
    return PendingSignInLock(std::move(lock), slot.sign_in, broken);
}

void cancel_pending_sign_in()
{
    auto lock = lock_pending_sign_in();
    if (!lock.broken())
        lock.slot().reset();
}

void reset_pending_sign_in()
{
    auto& slot = pending_sign_in();
    std::lock_guard lock(slot.mutex);
    slot.sign_in.reset();
    slot.broken = false;
}

} // namespace cloud
