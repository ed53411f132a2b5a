#include "platform/utf8.h"

namespace platform {

DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t at)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const lead = byte(at);
    if (lead < 0x80)
        return { lead, 1 };
    std::size_t length;
    char32_t code;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return { REPLACEMENT_CHARACTER, 1 };
    }
    if (text.size() - at < length)
        return { REPLACEMENT_CHARACTER, 1 };
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(at + k) & 0xC0) != 0x80)
            return { REPLACEMENT_CHARACTER, 1 };
        code = (code << 6) | (byte(at + k) & 0x3F);
    }
    if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF))
        || (code >= 0xD800 && code <= 0xDFFF))
        return { REPLACEMENT_CHARACTER, 1 };
    return { code, length };
}

std::size_t previous_code_point(std::string_view text, std::size_t end)
{
    std::size_t start = end - 1;
    while (start > 0 && end - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
        --start;
    if (decode_utf8_at(text, start).length != end - start)
        return end - 1;
    return start;
}

bool is_valid_utf8(std::string_view text)
{
    for (std::size_t i = 0; i < text.size();) {
        auto const decoded = decode_utf8_at(text, i);
        // A U+FFFD of one byte is an invalid byte; the real character takes three.
        if (decoded.code == REPLACEMENT_CHARACTER && decoded.length == 1)
            return false;
        i += decoded.length;
    }
    return true;
}

std::optional<std::u32string> utf8_code_points(std::string_view text)
{
    std::u32string codes;
    for (std::size_t i = 0; i < text.size();) {
        auto const decoded = decode_utf8_at(text, i);
        if (decoded.code == REPLACEMENT_CHARACTER && decoded.length == 1)
            return std::nullopt;
        codes += decoded.code;
        i += decoded.length;
    }
    return codes;
}

void append_utf8(std::string& out, char32_t code)
{
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

} // namespace platform
