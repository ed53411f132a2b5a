/*
 * Checks that UTF-16 becomes UTF-8, with each lone surrogate replaced by U+FFFD and an embedded
 * NUL kept.
 */
#include "platform/utf16.h"

#include <gtest/gtest.h>

namespace {

TEST(Utf16ToUtf8, DecodesPairsAndReplacesLoneSurrogates)
{
    struct Case {
        std::u16string in;
        std::string out;
    };
    // The lone surrogates are built from char16_t values because a universal character name may
    // not denote one.
    Case const cases[] = {
        { u"1.2", "1.2" },
        { u"caf\u00e9", "caf\xc3\xa9" },
        { u"\U0001F600", "\xf0\x9f\x98\x80" },
        { std::u16string(1, char16_t(0xD800)) + u"x", "\xef\xbf\xbdx" },
        { u"x" + std::u16string(1, char16_t(0xDC00)), "x\xef\xbf\xbd" },
        { std::u16string(u"a\0b", 3), std::string("a\0b", 3) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.out);
        EXPECT_EQ(platform::utf16_to_utf8(c.in), c.out);
    }
}

} // namespace
