#pragma once

#include <string>
#include <string_view>

namespace platform {

// Strict UTF-8: no overlong forms, no surrogates, nothing past U+10FFFF.
[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The text with each ill-formed sequence replaced by one U+FFFD: a byte that cannot start a
// character on its own, or the longest start of a character that breaks off ("\xE2\x82" then
// "A" gives U+FFFD then "A").
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Appends one code point (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t code);

} // namespace platform
