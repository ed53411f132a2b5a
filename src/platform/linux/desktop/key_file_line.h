#pragma once

#include <string_view>

namespace platform::detail {

// One line of a key file, the format of desktop entries and "mimeapps.list", as the editor of
// such files takes it apart: blanks before the line and around "=" do not count, nor does a
// carriage return at its end, as for the desktop's own reader.
struct KeyFileLine {
    enum class Kind { Blank, Comment, Group, Key, Invalid };
    Kind kind = Kind::Blank;
    std::string_view group; // of a group line: the name between the brackets
    std::string_view key;
    std::string_view value;
    std::string_view why; // of an invalid line: what is wrong with it, to follow "line N"
};

[[nodiscard]] KeyFileLine read_key_file_line(std::string_view line);

} // namespace platform::detail
