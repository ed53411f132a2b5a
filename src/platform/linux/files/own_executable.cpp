/*
 * Resolves the /proc/self/exe link to the running program's path, giving nullopt when it cannot be
 * read.
 */
#include "platform/own_executable.h"

#include "platform/linux/files/exe_link.h"

namespace platform {

std::optional<std::filesystem::path> own_executable()
{
    auto path = detail::read_exe_link("/proc/self/exe");
    if (!path || path->empty())
        return std::nullopt;
    return std::filesystem::path(*path);
}

} // namespace platform
