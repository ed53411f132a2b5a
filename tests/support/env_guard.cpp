/*
 * Saves a variable's state before each change and restores the saved states when the guard goes.
 */
#include "support/env_guard.h"

#include <cstdlib>

namespace test {

EnvGuard::~EnvGuard()
{
    // Newest first: after X was set to A and then B, this restores A, then X. The other order
    // would leave A.
    for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
        if (it->second)
            ::setenv(it->first.c_str(), it->second->c_str(), 1);
        else
            ::unsetenv(it->first.c_str());
    }
}

void EnvGuard::remember(std::string const& name)
{
    char const* old = std::getenv(name.c_str());
    m_saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
}

EnvGuard& EnvGuard::set(std::string const& name, std::string const& value)
{
    remember(name);
    ::setenv(name.c_str(), value.c_str(), 1);
    return *this;
}

EnvGuard& EnvGuard::unset(std::string const& name)
{
    remember(name);
    ::unsetenv(name.c_str());
    return *this;
}

} // namespace test
