#include "client/unicode_text.h"

#include <gtest/gtest.h>

namespace {

TEST(UnicodeText, LowersBeyondAscii)
{
    EXPECT_EQ(client::lower_unicode("C:\\USERS\\ZOË\\ΣΑΣ"), "c:\\users\\zoë\\σασ");
    EXPECT_EQ(client::valid_utf8("a\xff" "b"), "a\xef\xbf\xbd" "b");
    // An overlong form is no character: each of its bytes becomes U+FFFD.
    EXPECT_EQ(client::valid_utf8("\xC0\xAF"), "\xef\xbf\xbd\xef\xbf\xbd");
}

} // namespace
