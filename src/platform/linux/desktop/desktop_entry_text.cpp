/*
 * Escapes text in two layers that have to be applied in order: `exec_argument` quotes for the Exec
 * key's own syntax, then `entry_value` escapes that result for the file. A "$" thus becomes "\$"
 * and then "\\$", which a reader undoes in reverse.
 */
#include "platform/linux/desktop/desktop_entry_text.h"

#include "platform/utf8.h"

#include <algorithm>

namespace platform::detail {

namespace {

constexpr std::string_view EXEC_RESERVED = " \t\n\"'\\><~|&;$*?#`()";

} // namespace

bool fits_desktop_entry(std::string_view text)
{
    if (!platform::is_valid_utf8(text))
        return false;
    return std::ranges::none_of(text, [](char c) {
        // Where char is signed, the bytes of non-ASCII letters are negative and would pass for
        // control characters without this cast.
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
    // The "%" is not reserved, so "50%" becomes 50%% without quotes, while "a b%" becomes "a b%%"
    // inside them.
    bool const quote = argument.empty() || argument.find_first_of(EXEC_RESERVED) != std::string_view::npos;
    if (quote)
        quoted += '"';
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

} // namespace platform::detail
