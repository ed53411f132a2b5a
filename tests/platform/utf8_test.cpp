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

TEST(Utf8, DecodesOneCodePointOrOneInvalidByte)
{
    struct Case {
        std::string_view text;
        char32_t code;
        std::size_t length;
    };
    Case const cases[] = {
        { "A", U'A', 1 },
        { "\xC3\xA9x", U'\u00e9', 2 },
        { "\xEF\xBF\xBD", U'\ufffd', 3 },
        { "\xF0\x9F\x8E\xAE", U'\U0001F3AE', 4 },
        { "\xC0\xAF", U'\ufffd', 1 }, // overlong
        { "\xE0\x80\xAF", U'\ufffd', 1 }, // overlong
        { "\xED\xA0\x80", U'\ufffd', 1 }, // surrogate
        { "\xC3", U'\ufffd', 1 }, // cut short
        { "\x80", U'\ufffd', 1 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto decoded = platform::decode_utf8_at(c.text, 0);
        EXPECT_EQ(decoded.code, c.code);
        EXPECT_EQ(decoded.length, c.length);
    }
    EXPECT_EQ(platform::utf8_code_points("b\xC3\xBC"), std::u32string(U"b\u00fc"));
    EXPECT_EQ(platform::utf8_code_points("b\xC0\xBC"), std::nullopt);
}

TEST(Utf8, LossyDecodingReplacesEachBrokenSequenceOnce)
{
    struct Case {
        std::string_view bytes;
        std::string_view text;
    };
    Case const cases[] = {
        { "plain", "plain" },
        { "caf\xC3\xA9", "caf\xC3\xA9" },
        { "a\xFF" "b", "a\xEF\xBF\xBD" "b" },
        // A character cut short is one replacement, and the byte that broke it stays itself.
        { "\xE2\x82" "A", "\xEF\xBF\xBD" "A" },
        { "\xF0\x9F\x8E", "\xEF\xBF\xBD" },
        // Bytes that can never begin a character are replaced one by one.
        { "\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD" },
        // A surrogate or an overlong form breaks at its second byte.
        { "\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xE0\x80\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xF4\x90\x80\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD" },
        { "\xC3\xA9\xC3", "\xC3\xA9\xEF\xBF\xBD" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::string(c.bytes)));
        EXPECT_EQ(platform::lossy_utf8(c.bytes), c.text);
    }
}
