/*
 * Checks white space trimming and detection on UTF-8 text, then percent decoding. Broken or
 * overlong bytes must come through trimming unchanged.
 */
#include "platform/percent_decode.h"
#include "platform/unicode_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeText, TrimsEveryWhiteSpaceCharacter)
{
    struct Case {
        std::string_view in;
        std::string_view out;
    };
    Case const cases[] = {
        { " \t\r\n\v\fa b\x1c", "a b\x1c" },
        { "\xc2\x85\xc2\xa0x\xe2\x80\x83\xe3\x80\x80", "x" },
        { "\xe2\x80\x8bx", "\xe2\x80\x8bx" }, // a zero-width space is no white space
        { "\xc3\xa9 ", "\xc3\xa9" },
        { "x\xc3", "x\xc3" },
        { "\x80\x80 ", "\x80\x80" },
        { "\xe3\x80\x80", "" },
        { "\xc0\xa0x", "\xc0\xa0x" }, // an overlong space is not a space
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(platform::trim_white_space(c.in), c.out);
    }
    // U+2028 counts as white space, U+200B does not. The literals are split because b is a hex
    // digit and would be read as part of the escape before it.
    EXPECT_TRUE(platform::contains_white_space("a\xe2\x80\xa8" "b"));
    EXPECT_FALSE(platform::contains_white_space("a\xe2\x80\x8b" "b"));
}

TEST(PercentDecode, DecodesPairsOfHexDigitsOnly)
{
    struct Case {
        std::string_view in;
        std::string out;
    };
    // An escape without two hex digits stays as written. %00 becomes a real NUL byte, so the
    // expected string needs its explicit length of 3.
    Case const cases[] = {
        { "%41%62", "Ab" },
        { "%e2%82%ac", "\xe2\x82\xac" },
        { "%zz%4", "%zz%4" },
        { "a%00b", std::string("a\0b", 3) },
        { "%", "%" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(platform::percent_decode(c.in), c.out);
    }
}

} // namespace
