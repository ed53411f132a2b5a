#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The program's one UTF-8 decoder. Strict: overlong forms, surrogates and anything past U+10FFFF
// are not UTF-8.
namespace platform {

inline constexpr char32_t REPLACEMENT_CHARACTER = 0xFFFD;

struct DecodedCodePoint {
    char32_t code;
    std::size_t length; // in bytes
};

// The code point that starts at `text[at]`; a byte that starts no valid sequence reads as U+FFFD
// of length 1, so that decoding goes on with the next byte.
[[nodiscard]] DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t at);

// The start of the code point that ends just before `end` (0 < end <= size), as decode_utf8_at
// reads it: an invalid byte is a code point of its own.
[[nodiscard]] std::size_t previous_code_point(std::string_view text, std::size_t end);

[[nodiscard]] bool is_valid_utf8(std::string_view text);

// The code points of the text; nothing when it is not valid UTF-8.
[[nodiscard]] std::optional<std::u32string> utf8_code_points(std::string_view text);

// The text with each ill-formed sequence replaced by one U+FFFD: a byte that cannot start a
// character on its own, or the longest start of a character that breaks off ("\xE2\x82" then
// "A" gives U+FFFD then "A").
[[nodiscard]] std::string lossy_utf8(std::string_view bytes);

// Appends one code point (at most U+10FFFF) in UTF-8.
void append_utf8(std::string& out, char32_t code);

} // namespace platform
