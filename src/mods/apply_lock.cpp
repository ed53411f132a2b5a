#include "mods/apply_lock.h"

namespace mods {

namespace {
constexpr char const* APPLY_LOCK_NAME = "VaskModApply";
}

std::expected<platform::NamedLock, std::string> lock_apply()
{
    return platform::NamedLock::acquire(APPLY_LOCK_NAME);
}

std::expected<platform::NamedLock, std::string> lock_apply_for(std::chrono::milliseconds timeout)
{
    return platform::NamedLock::acquire(APPLY_LOCK_NAME, timeout);
}

} // namespace mods
