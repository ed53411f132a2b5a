#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Text rules of the launch targets, the client's version text and the handler's commands.
namespace client {

// Removes characters with the Unicode White_Space property from both ends.
[[nodiscard]] std::string_view trim_white_space(std::string_view text);
[[nodiscard]] bool contains_white_space(std::string_view text);
// The first run of characters that are not white space, after any white space at the start;
// empty when the text holds only white space.
[[nodiscard]] std::string_view first_word(std::string_view text);

// Lower-cases every character by the Unicode case mapping (ASCII, Latin, Greek, Cyrillic and
// the rest that the C library knows), keeping the text's length in characters.
[[nodiscard]] std::string lower_unicode(std::string_view text);

// The text itself when it is valid UTF-8, else with every invalid byte as U+FFFD.
[[nodiscard]] std::string valid_utf8(std::string_view text);
[[nodiscard]] std::string path_text(std::filesystem::path const&);

} // namespace client
