/*
 * Rewrites UTF-8 text by decoding one character, changing it if need be and appending it again.
 * Each loop advances by the bytes the decoder consumed, not by those written, since the two can
 * differ.
 */
#include "client/unicode_text.h"

#include "platform/utf8.h"

#include <clocale>
#include <cwctype>
#include <locale.h>

namespace client {

namespace {

locale_t unicode_locale()
{
    // Made once, on first use, and never freed, so the handle stays good for every later call.
    // When it cannot be made it stays null, and lower_unicode then lowers only A to Z: 'A' (65)
    // plus 32 is 'a' (97).
    static locale_t const locale = [] {
        locale_t made = ::newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
        return made;
    }();
    return locale;
}

} // namespace

std::string lower_unicode(std::string_view text)
{
    locale_t const locale = unicode_locale();
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto decoded = platform::decode_utf8_at(text, i);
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
        auto decoded = platform::decode_utf8_at(text, i);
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
