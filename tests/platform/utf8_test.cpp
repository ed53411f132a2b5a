#include "platform/utf8.h"

#include <gtest/gtest.h>

TEST(Utf8, AcceptsOnlyWellFormedText)
{
    struct Case {
        std::string_view text;
        bool valid;
    };
    Case const cases[] = {
        { "plain", true },
        { "caf\xC3\xA9", true },
        { "\xF0\x9F\x8E\xAE", true },
        { "\xC3", false }, // cut short
        { "\xC0\xAF", false }, // overlong
        { "\xED\xA0\x80", false }, // surrogate
        { "\xF4\x90\x80\x80", false }, // past U+10FFFF
        { "\xFF", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(platform::is_valid_utf8(c.text), c.valid);
    }
}
