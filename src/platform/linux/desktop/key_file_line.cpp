/*
 * Sorts a single line by its first character after leading blanks and cuts it into its parts
 * without copying. The group, key and value are views into the caller's text, so they last only as
 * long as that text does. Each line is judged alone: callers track which group a key falls in and
 * decide what a malformed line means to them.
 */
#include "platform/linux/desktop/key_file_line.h"

#include <algorithm>

namespace platform::detail {

namespace {

std::string_view trim_start(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    return text;
}

std::string_view trim_end(std::string_view text)
{
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

bool has_control_character(std::string_view text)
{
    // The cast keeps bytes from 0x80 up, as in UTF-8 names, from comparing as negative and passing
    // for control characters.
    return std::ranges::any_of(text, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7F; });
}

} // namespace

KeyFileLine read_key_file_line(std::string_view line)
{
    using Kind = KeyFileLine::Kind;
    KeyFileLine read;
    auto invalid = [&read](std::string_view why) {
        read.kind = Kind::Invalid;
        read.why = why;
        return read;
    };
    if (line.ends_with('\r'))
        line.remove_suffix(1);
    line = trim_start(line);
    if (line.empty()) {
        read.kind = Kind::Blank;
    } else if (line.starts_with('#')) {
        read.kind = Kind::Comment;
    } else if (line.starts_with('[')) {
        // "[Name]" with nothing but blanks after it; a name holds no brackets and no control character.
        auto const close = line.find(']');
        auto const name = close == std::string_view::npos ? std::string_view() : line.substr(1, close - 1);
        // An empty name stands for both "[]" and a bracket that is never closed, so it is tested
        // before `close` is used.
        if (name.empty() || !trim_end(line.substr(close + 1)).empty() || name.find('[') != std::string_view::npos
            || has_control_character(name))
            return invalid("is not a well-formed group name");
        read.kind = Kind::Group;
        read.group = name;
    } else {
        // The first "=" splits the line: "a = b=c" gives key "a" and value "b=c". An empty value
        // is accepted, an empty key is not.
        auto const equals = line.find('=');
        if (equals == std::string_view::npos)
            return invalid("is neither a group, a key nor a comment");
        read.key = trim_end(line.substr(0, equals));
        if (read.key.empty())
            return invalid("gives a value without a key");
        read.kind = Kind::Key;
        read.value = trim_end(trim_start(line.substr(equals + 1)));
    }
    return read;
}

} // namespace platform::detail
