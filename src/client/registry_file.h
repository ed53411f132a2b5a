#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// The file in which earlier versions kept the handler of the game's URI schemes, as the current
// user's "Software\Classes" registry values in JSON, before the desktop's own handlers served for
// it. Only read, to take its records over once.
namespace client {

// VASK_REGISTRY_FILE when set; else "vask/registry.json" in the XDG config home.
[[nodiscard]] std::filesystem::path default_registry_file(
    platform::Environment const& = platform::process_environment());

// The open command the file gives a scheme ("Software\Classes\<scheme>\shell\open\command", its
// default value, a text); none when it gives none or the file cannot be read.
[[nodiscard]] std::optional<std::string> registry_file_command(std::filesystem::path const& file, std::string_view scheme);

} // namespace client
