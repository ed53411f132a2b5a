#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The full path of the running program's executable, or nothing when the system cannot tell.
[[nodiscard]] std::optional<std::filesystem::path> own_executable();

} // namespace platform
