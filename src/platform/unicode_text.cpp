/*
 * Finds white space in UTF-8 text by decoding one code point at a time and testing it against one
 * fixed table. The trimmed text and the first word are views into the caller's text, so they are
 * valid only as long as it is.
 */
#include "platform/unicode_text.h"

#include "platform/utf8.h"

namespace platform {

bool is_unicode_white_space(char32_t code)
{
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680
        || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F
        || code == 0x3000;
}

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    // An invalid byte decodes as U+FFFD, which is not in the table, so trimming stops there and
    // keeps it.
    while (begin < text.size()) {
        auto const decoded = decode_utf8_at(text, begin);
        if (!is_unicode_white_space(decoded.code))
            break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    // Steps back by whole code points, since U+3000 takes three bytes. Text of white space alone
    // has `begin` at its end already and gives an empty view.
    while (end > begin) {
        std::size_t const start = previous_code_point(text, end);
        if (!is_unicode_white_space(decode_utf8_at(text, start).code))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto const decoded = decode_utf8_at(text, i);
        if (is_unicode_white_space(decoded.code))
            return true;
        i += decoded.length;
    }
    return false;
}

std::string_view first_word(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto const decoded = decode_utf8_at(text, begin);
        if (!is_unicode_white_space(decoded.code))
            break;
        begin += decoded.length;
    }
    std::size_t end = begin;
    while (end < text.size()) {
        auto const decoded = decode_utf8_at(text, end);
        if (is_unicode_white_space(decoded.code))
            break;
        end += decoded.length;
    }
    return text.substr(begin, end - begin);
}

} // namespace platform
