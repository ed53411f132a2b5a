/*
 * Reads the running program's path from the /proc/self/exe link; nullopt if that fails.
 */
#include "platform/own_executable.h"

#include <system_error>

namespace platform {

std::optional<std::filesystem::path> own_executable()
{
    std::error_code error;
    auto path = std::filesystem::read_symlink("/proc/self/exe", error);
    if (error || path.empty())
        return std::nullopt;
    return path;
}

} // namespace platform
