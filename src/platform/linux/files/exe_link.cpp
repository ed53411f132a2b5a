/*
 * Reads a symbolic link into a fixed buffer and returns its target without the kernel's marker.
 */
#include "platform/linux/files/exe_link.h"

#include <array>
#include <string_view>
#include <unistd.h>

namespace platform::detail {

std::optional<std::string> read_exe_link(std::string const& link)
{
    std::array<char, 4096> target;
    ssize_t const length = ::readlink(link.c_str(), target.data(), target.size());
    // A full buffer may hold a cut-off path, since readlink doesn't report truncation: 4095 bytes
    // pass, 4096 don't.
    if (length <= 0 || static_cast<std::size_t>(length) >= target.size())
        return std::nullopt;
    std::string_view path(target.data(), static_cast<std::size_t>(length));
    constexpr std::string_view deleted = " (deleted)";
    if (path.ends_with(deleted))
        path.remove_suffix(deleted.size());
    return std::string(path);
}

} // namespace platform::detail
