#pragma once

#include <string>
#include <string_view>

// The rules of the freedesktop desktop entries ("*.desktop") that the program writes, so that
// no folder or file name put into an entry can change what it starts.
namespace platform::detail {

// Whether a text can stand in an entry at all: UTF-8 without control characters other than
// tabs and line breaks, which `entry_value` escapes.
[[nodiscard]] bool fits_desktop_entry(std::string_view text);

// A text as a string value: backslashes, tabs and line breaks escaped, and a leading space, which
// a reader would drop.
[[nodiscard]] std::string entry_value(std::string_view text);

// One argument of an Exec key, before `entry_value`: quoted when it holds a character the key
// reserves (the empty text too), and every "%" doubled so that no field code comes of it.
[[nodiscard]] std::string exec_argument(std::string_view argument);

} // namespace platform::detail
