#pragma once

#include <optional>
#include <string>
#include <vector>

namespace test {

// Sets or unsets environment variables for the life of the guard and puts the old values back.
class EnvGuard {
public:
    EnvGuard() = default;
    EnvGuard(EnvGuard const&) = delete;
    EnvGuard& operator=(EnvGuard const&) = delete;
    ~EnvGuard();

    EnvGuard& set(std::string const& name, std::string const& value);
    EnvGuard& unset(std::string const& name);

private:
    void remember(std::string const& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
};

} // namespace test
