#include "client/unicode_text.h"

#include "platform/utf8.h"

#include <clocale>
#include <cstdint>
#include <cwctype>
#include <locale.h>
#include <optional>

namespace client {

namespace {

constexpr char32_t REPLACEMENT = 0xFFFD;

struct Decoded {
    char32_t code;
    std::size_t length;
};

// One code point at `at`; an invalid byte reads as U+FFFD of length 1.
Decoded decode_at(std::string_view text, std::size_t at)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    if (length == 0 || at + length > text.size() || !platform::is_valid_utf8(text.substr(at, length)))
        return { REPLACEMENT, 1 };
    char32_t code = lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        code = (code << 6) | (byte(at + k) & 0x3F);
    return { code, length };
}

bool is_white_space(char32_t code)
{
    return (code >= 0x09 && code <= 0x0D) || code == 0x20 || code == 0x85 || code == 0xA0 || code == 0x1680
        || (code >= 0x2000 && code <= 0x200A) || code == 0x2028 || code == 0x2029 || code == 0x202F || code == 0x205F
        || code == 0x3000;
}

// The start of the last code point before `end`.
std::size_t previous_start(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    if (decode_at(text, start).length != end - start)
        return end - 1;
    return start;
}

locale_t unicode_locale()
{
    static locale_t const locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return made;
    }();
    return locale;
}

} // namespace

std::string_view trim_white_space(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto decoded = decode_at(text, begin);
        if (!is_white_space(decoded.code))
            break;
        begin += decoded.length;
    }
    std::size_t end = text.size();
    while (end > begin) {
        std::size_t const start = previous_start(text, end);
        if (!is_white_space(decode_at(text, start).code))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

std::string_view first_word(std::string_view text)
{
    std::size_t begin = 0;
    while (begin < text.size()) {
        auto const decoded = decode_at(text, begin);
        if (!is_white_space(decoded.code))
            break;
        begin += decoded.length;
    }
    std::size_t end = begin;
    while (end < text.size()) {
        auto const decoded = decode_at(text, end);
        if (is_white_space(decoded.code))
            break;
        end += decoded.length;
    }
    return text.substr(begin, end - begin);
}

bool contains_white_space(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = decode_at(text, i);
        if (is_white_space(decoded.code))
            return true;
        i += decoded.length;
    }
    return false;
}

std::string lower_unicode(std::string_view text)
{
    locale_t const locale = unicode_locale();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = decode_at(text, i);
        char32_t code = decoded.code;
        if (locale != locale_t(0))
            code = static_cast<char32_t>(::towlower_l(static_cast<wint_t>(code), locale));
        else if (code >= 'A' && code <= 'Z')
            code += 32;
        platform::append_utf8(out, code);
        i += decoded.length;
    }
    return out;
}

std::string valid_utf8(std::string_view text)
{
    if (platform::is_valid_utf8(text))
        return std::string(text);
    std::string out;
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = decode_at(text, i);
        platform::append_utf8(out, decoded.code);
        i += decoded.length;
    }
    return out;
}

std::string path_text(std::filesystem::path const& path)
{
    return valid_utf8(path.native());
}

} // namespace client
