/*
 * Reads this process's environment variables; one that is unset and one whose value is not valid
 * UTF-8 look the same to the caller.
 */
#include "platform/environment.h"
#include "platform/utf8.h"

#include <cstdlib>
#include <string>

namespace platform {

namespace {

class LinuxEnvironment final : public Environment {
public:
    std::optional<std::string> get(std::string_view name) const override
    {
        // A string_view need not end in a null character, which getenv requires.
        char const* value = std::getenv(std::string(name).c_str());
        if (!value || !is_valid_utf8(value))
            return std::nullopt;
        return std::string(value);
    }
};

} // namespace

Environment const& process_environment()
{
    static LinuxEnvironment const environment;
    return environment;
}

} // namespace platform
