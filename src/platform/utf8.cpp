#include "platform/utf8.h"

namespace platform {

namespace {

// What a lead byte announces: the length of its sequence (0 for a byte that cannot start one)
// and the range its second byte must fall in, which is what keeps out overlong forms,
// surrogates and code points past U+10FFFF. Later bytes are always 0x80 to 0xBF.
struct Lead {
    std::size_t length;
    unsigned char low;
    unsigned char high;
};

Lead lead_of(unsigned char lead)
{
    if (lead >= 0xC2 && lead <= 0xDF)
        return { 2, 0x80, 0xBF };
    if (lead >= 0xE0 && lead <= 0xEF)
        return { 3, static_cast<unsigned char>(lead == 0xE0 ? 0xA0 : 0x80),
            static_cast<unsigned char>(lead == 0xED ? 0x9F : 0xBF) };
    if (lead >= 0xF0 && lead <= 0xF4)
        return { 4, static_cast<unsigned char>(lead == 0xF0 ? 0x90 : 0x80),
            static_cast<unsigned char>(lead == 0xF4 ? 0x8F : 0xBF) };
    return { 0, 0, 0 };
}

// How many bytes from `at` (a byte of 0x80 or more) begin a well-formed sequence: all of it when
// it is complete, else the longest start that could still have become one, and at least 1.
std::size_t well_formed_prefix(std::string_view text, std::size_t at, Lead const& lead)
{
    std::size_t good = 1;
    while (good < lead.length && at + good < text.size()) {
        auto const next = static_cast<unsigned char>(text[at + good]);
        bool const fits = good == 1 ? next >= lead.low && next <= lead.high : next >= 0x80 && next <= 0xBF;
        if (!fits)
            break;
        ++good;
    }
    return good;
}

} // namespace

DecodedCodePoint decode_utf8_at(std::string_view text, std::size_t at)
{
    auto const byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char const first = byte(at);
    if (first < 0x80)
        return { first, 1 };
    auto const lead = lead_of(first);
    if (lead.length == 0 || well_formed_prefix(text, at, lead) != lead.length)
        return { REPLACEMENT_CHARACTER, 1 };
    char32_t code = first & (0x7F >> lead.length);
    for (std::size_t k = 1; k < lead.length; ++k)
        code = (code << 6) | (byte(at + k) & 0x3F);
    return { code, lead.length };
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

std::string lossy_utf8(std::string_view bytes)
{
    if (is_valid_utf8(bytes))
        return std::string(bytes);
    std::string out;
    out.reserve(bytes.size() + 8);
    for (std::size_t i = 0; i < bytes.size();) {
        auto const decoded = decode_utf8_at(bytes, i);
        if (decoded.code != REPLACEMENT_CHARACTER || decoded.length != 1) {
            out.append(bytes.substr(i, decoded.length));
            i += decoded.length;
            continue;
        }
        // One replacement for the whole broken start of a character, not one per byte of it.
        out += "\xEF\xBF\xBD";
        auto const lead = lead_of(static_cast<unsigned char>(bytes[i]));
        i += lead.length == 0 ? 1 : well_formed_prefix(bytes, i, lead);
    }
    return out;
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
