/*
 * Checks and escapes text for desktop entries and looks up keys in them. An Exec argument passes
 * through two layers, `exec_argument` and then `entry_value`, in that order because a reader
 * undoes them in reverse. Neither refuses anything, so `fits_desktop_entry` has to be asked first.
 */
#include "client/desktop_entry.h"

#include "client/key_file_line.h"
#include "platform/utf8.h"

#include <algorithm>

namespace client {

namespace {

constexpr std::string_view EXEC_RESERVED = " \t\n\"'\\><~|&;$*?#`()";

} // namespace

bool fits_desktop_entry(std::string_view text)
{
    if (!platform::is_valid_utf8(text))
        return false;
    return std::ranges::none_of(text, [](char c) {
        auto const byte = static_cast<unsigned char>(c);
        return (byte < 0x20 && c != '\t' && c != '\n' && c != '\r') || byte == 0x7F;
    });
}

std::string entry_value(std::string_view text)
{
    std::string value;
    for (std::size_t i = 0; i < text.size(); ++i) {
        switch (text[i]) {
        case '\\':
            value += "\\\\";
            break;
        case '\n':
            value += "\\n";
            break;
        case '\t':
            value += "\\t";
            break;
        case '\r':
            value += "\\r";
            break;
        // Only the first character matters: " a b" becomes "\sa b".
        case ' ':
            value += i == 0 ? "\\s" : " ";
            break;
        default:
            value += text[i];
        }
    }
    return value;
}

std::string exec_argument(std::string_view argument)
{
    std::string quoted;
    bool const quote = argument.empty() || argument.find_first_of(EXEC_RESERVED) != std::string_view::npos;
    if (quote)
        quoted += '"';
    // The argument a$b becomes "a\$b" with its quotes, and `entry_value` later doubles that
    // backslash. A lone % needs no quotes: 100% becomes 100%%.
    for (char c : argument) {
        if (quote && (c == '"' || c == '`' || c == '$' || c == '\\'))
            quoted += '\\';
        quoted += c;
        if (c == '%')
            quoted += '%';
    }
    if (quote)
        quoted += '"';
    return quoted;
}

std::optional<std::string> desktop_entry_key(std::string_view entry, std::string_view key)
{
    // A key of the same name in another group is passed over; the first match in the right group
    // wins.
    bool in_group = false;
    std::size_t start = 0;
    while (start < entry.size()) {
        auto end = entry.find('\n', start);
        if (end == std::string_view::npos)
            end = entry.size();
        auto const line = read_key_file_line(entry.substr(start, end - start));
        start = end + 1;
        if (line.kind == KeyFileLine::Kind::Group)
            in_group = line.group == "Desktop Entry";
        else if (in_group && line.kind == KeyFileLine::Kind::Key && line.key == key)
            return std::string(line.value);
    }
    return std::nullopt;
}

} // namespace client
