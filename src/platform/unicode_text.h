#pragma once

#include <string_view>

// White space as Unicode defines it (the White_Space property): the one table the launch targets,
// the client's version text and the typed service address are trimmed and checked with.
namespace platform {

[[nodiscard]] bool is_unicode_white_space(char32_t);

// Removes white space from both ends; bytes that are not UTF-8 are kept as they are.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] bool contains_white_space(std::string_view text);
// The first run of characters that are not white space, after any white space at the start;
// empty when the text holds only white space.
[[nodiscard]] std::string_view first_word(std::string_view text);

} // namespace platform
