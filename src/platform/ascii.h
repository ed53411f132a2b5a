#pragma once

#include <string>
#include <string_view>

// ASCII-only case folding: "A" to "Z" become "a" to "z", every other byte stays. The game client
// and Windows compare names this way, whatever language the text is in.
namespace platform {

[[nodiscard]] std::string lower_ascii(std::string_view text);
[[nodiscard]] bool equal_ignoring_ascii_case(std::string_view a, std::string_view b);

} // namespace platform
