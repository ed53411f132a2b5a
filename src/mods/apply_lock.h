#pragma once

#include "platform/named_lock.h"

#include <chrono>
#include <expected>
#include <string>

namespace mods {

// Serialises the apply engine across threads and across copies of the program: the command-line
// modes can bring the client's files in line while the windowed application does the same.
[[nodiscard]] std::expected<platform::NamedLock, std::string> lock_apply();
[[nodiscard]] std::expected<platform::NamedLock, std::string> lock_apply_for(std::chrono::milliseconds timeout);

} // namespace mods
