#include "cloud/service_origin.h"

#include "cloud/url.h"

#include <cstdint>

namespace cloud {

namespace {

bool is_white_space(char32_t c)
{
    return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680
        || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The code point that starts at `text[i]` and its length in bytes; a byte that starts no valid
// sequence counts as a one-byte non-space.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t i)
{
    auto const byte = static_cast<unsigned char>(text[i]);
    std::size_t length = byte < 0x80 ? 1
        : (byte >> 5) == 0x6         ? 2
        : (byte >> 4) == 0xE         ? 3
        : (byte >> 3) == 0x1E        ? 4
                                     : 0;
    if (length == 0 || i + length > text.size())
        return { 0xFFFD, 1 };
    char32_t c = length == 1 ? byte : byte & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
        auto const next = static_cast<unsigned char>(text[i + k]);
        if ((next & 0xC0) != 0x80)
            return { 0xFFFD, 1 };
        c = (c << 6) | (next & 0x3F);
    }
    return { c, length };
}

// Drops white space as Unicode defines it from both ends.
std::string_view trim(std::string_view text)
{
    while (!text.empty()) {
        auto [c, length] = decode_at(text, 0);
        if (!is_white_space(c))
            break;
        text.remove_prefix(length);
    }
    while (!text.empty()) {
        // Step back to the start of the last code point.
        std::size_t start = text.size() - 1;
        while (start > 0 && text.size() - start < 4 && (static_cast<unsigned char>(text[start]) & 0xC0) == 0x80)
            --start;
        auto [c, length] = decode_at(text, start);
        if (start + length != text.size() || !is_white_space(c))
            break;
        text.remove_suffix(length);
    }
    return text;
}

} // namespace

std::expected<std::string, std::string> check_service_origin(std::string_view typed)
{
    auto url = parse_url(trim(typed));
    if (!url)
        return std::unexpected(ENTER_ADDRESS_MESSAGE);
    bool const bare_https_origin = url->scheme == "https" && url->host && !url->host->empty() && url->username.empty()
        && url->password.value_or("").empty() && !url->query && !url->fragment && url->path == "/";
    if (!bare_https_origin)
        return std::unexpected(BARE_ORIGIN_MESSAGE);
    auto origin = origin_text(*url);
    while (origin.ends_with('/'))
        origin.pop_back();
    return origin;
}

} // namespace cloud
