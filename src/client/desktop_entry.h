#pragma once

#include <optional>
#include <string>
#include <string_view>

// The rules of the freedesktop desktop entries ("*.desktop") that the program writes, so that
// no folder or file name put into an entry can change what it starts.
namespace client {

// Whether a text can stand in an entry at all: UTF-8 without control characters other than
// tabs and line breaks, which `entry_value` escapes.
[[nodiscard]] bool fits_desktop_entry(std::string_view text);

// A text as a string value: backslashes, tabs and line breaks escaped, and a leading space, which
// a reader would drop.
[[nodiscard]] std::string entry_value(std::string_view text);

// One argument of an Exec key, before `entry_value`: quoted when it holds a character the key
// reserves (the empty text too), and every "%" doubled so that no field code comes of it.
[[nodiscard]] std::string exec_argument(std::string_view argument);

// The value of a key of the "[Desktop Entry]" group as it is written (escapes kept); none when
// the group has no such key.
[[nodiscard]] std::optional<std::string> desktop_entry_key(std::string_view entry, std::string_view key);

} // namespace client
