/*
 * Both functions fold through one helper, byte by byte and without a locale, so they agree on
 * every input.
 */
#include "platform/ascii.h"

namespace platform {

namespace {

char lower(char c)
{
    // 'A' is 65 and 'a' is 97, hence 32.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
}

} // namespace

std::string lower_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

bool equal_ignoring_ascii_case(std::string_view a, std::string_view b)
{
    // Also keeps b[i] below in range.
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

} // namespace platform
