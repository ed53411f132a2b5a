/*
 * Converts UTF-16 to UTF-8 one unit at a time, joining a high surrogate with the low one right
 * after it into a single code point.
 */
#include "platform/utf16.h"
#include "platform/utf8.h"

#include <cstdint>

namespace platform {

std::string utf16_to_utf8(std::u16string_view text)
{
    constexpr std::uint32_t replacement = 0xFFFD;
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        std::uint32_t const unit = text[i];
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: 0xD83D 0xDE00 gives 0x10000 + 0xF400 + 0x200 = U+1F600.
            platform::append_utf8(out, 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00u));
            ++i;
        } else if (unit >= 0xD800 && unit <= 0xDFFF) {
            platform::append_utf8(out, replacement);
        } else {
            platform::append_utf8(out, unit);
        }
    }
    return out;
}

} // namespace platform
