#pragma once

#include "platform/environment.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

enum class KnownFolder { AppData, LocalAppData, ProgramFilesX86 };

// The folder a Windows program finds through APPDATA, LOCALAPPDATA or ProgramFiles(x86): the
// variable when it is set, otherwise where this platform keeps the same kind of data (a Wine
// prefix for the game client's folders). Empty when neither can be worked out.
[[nodiscard]] std::optional<std::filesystem::path> known_folder(
    KnownFolder, Environment const& = process_environment());

// Where this platform keeps the game client's folders when LOCALAPPDATA or ProgramFiles(x86) does
// not name them: the Wine prefix the client runs in. None where both variables are set, and on a
// platform whose own folders they are.
[[nodiscard]] std::optional<std::filesystem::path> client_prefix(Environment const& = process_environment());

// The variable's value alone, without the platform default.
[[nodiscard]] std::optional<std::filesystem::path> known_folder_variable(
    KnownFolder, Environment const& = process_environment());

// The folder for the user's own configuration: XDG_CONFIG_HOME, else ".config" in the home
// folder; none when neither can be worked out.
[[nodiscard]] std::optional<std::filesystem::path> user_config_folder(Environment const& = process_environment());

// The folder for the user's own data: XDG_DATA_HOME, else ".local/share" in the home folder; none
// when neither can be worked out.
[[nodiscard]] std::optional<std::filesystem::path> user_data_folder(Environment const& = process_environment());

// The system's folders of shared data, most important first: the absolute folders of
// XDG_DATA_DIRS, else "/usr/local/share" and "/usr/share".
[[nodiscard]] std::vector<std::filesystem::path> system_data_folders(Environment const& = process_environment());

// The system's folders of configuration, most important first: the absolute folders of
// XDG_CONFIG_DIRS, else "/etc/xdg".
[[nodiscard]] std::vector<std::filesystem::path> system_config_folders(Environment const& = process_environment());

// The names of a Windows-style relative path, split at "\\" and "/", empty names dropped.
[[nodiscard]] std::vector<std::string> windows_path_components(std::string_view relative);

// Joins a Windows-style relative path ("Roblox\Versions") one component at a time.
[[nodiscard]] std::filesystem::path join_windows_path(std::filesystem::path base, std::string_view relative);

} // namespace platform
