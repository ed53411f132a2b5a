#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// Read access to the process environment. Values that are not valid UTF-8 count as unset, as
// the program treats a variable it cannot read as text like one that is missing.
class Environment {
public:
    virtual ~Environment() = default;
    [[nodiscard]] virtual std::optional<std::string> get(std::string_view name) const = 0;
};

// The environment of this process.
Environment const& process_environment();

} // namespace platform
