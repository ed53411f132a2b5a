#pragma once

#include <optional>
#include <string>

namespace platform::detail {

// The executable a "/proc/<pid>/exe" link names. Once the file was replaced or removed, the kernel
// adds " (deleted)" to the link's text; the path without it is where the program's file is (or
// its replacement now stands). Nothing when the link cannot be read.
[[nodiscard]] std::optional<std::string> read_exe_link(std::string const& link);

} // namespace platform::detail
