#pragma once

#include <string>
#include <vector>

namespace platform {

// This process's command line as a list, its program path first; empty when it cannot be read.
[[nodiscard]] std::vector<std::string> own_arguments();

} // namespace platform
