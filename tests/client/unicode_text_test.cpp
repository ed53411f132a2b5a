#include "client/unicode_text.h"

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
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(client::trim_white_space(c.in), c.out);
    }
    EXPECT_TRUE(client::contains_white_space("a\xe2\x80\xa8" "b"));
    EXPECT_FALSE(client::contains_white_space("a\xe2\x80\x8b" "b"));
}

TEST(UnicodeText, LowersBeyondAscii)
{
    EXPECT_EQ(client::lower_unicode("C:\\USERS\\ZOË\\ΣΑΣ"), "c:\\users\\zoë\\σασ");
    EXPECT_EQ(client::valid_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
}

} // namespace
