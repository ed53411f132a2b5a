#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Text rules of the client's names and the handler's commands.
namespace client {

// Lower-cases every character by the Unicode case mapping (ASCII, Latin, Greek, Cyrillic and
// the rest that the C library knows), keeping the text's length in characters.
[[nodiscard]] std::string lower_unicode(std::string_view text);

// The text itself when it is valid UTF-8, else with every invalid byte as U+FFFD.
[[nodiscard]] std::string valid_utf8(std::string_view text);
[[nodiscard]] std::string path_text(std::filesystem::path const&);

} // namespace client
