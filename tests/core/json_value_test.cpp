#include "core/json_value.h"

#include <gtest/gtest.h>

using core::json::parse_strict;

TEST(StrictJson, RefusesWhatTheStateFilesMustNotHold)
{
    struct Case {
        std::string text;
        bool ok;
    };
    Case const cases[] = {
        { " \t\r\n{}\n ", true },
        { "\xEF\xBB\xBF{}", false }, // byte-order mark
        { "{} x", false }, // trailing text
        { "{}{}", false }, // two values
        { "", false },
        { "\f{}", false }, // form feed is not JSON white space
        { "\"\xC3\"", false }, // bad UTF-8 inside a string
        { "\"\\ud800\"", false }, // lone surrogate escape
        { "\"a\\qb\"", false }, // unknown escape
        { "[1,]", false },
        { "1e400", false }, // not a finite number
        { "{\"a\":1,\"a\":2}", true }, // repeated keys are the reader's to judge
        { "// c\n{}", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(parse_strict(c.text).has_value(), c.ok);
    }
}

TEST(StrictJson, KeepsIntegerKindsApartFromFractions)
{
    auto value = parse_strict("[0, 18446744073709551615, -1, 1.0, 1e2, 18446744073709551616, -0]");
    ASSERT_TRUE(value);
    auto const& array = value->as_array();
    EXPECT_TRUE(array[0].is_unsigned());
    EXPECT_EQ(array[1].as_unsigned(), 18446744073709551615ull);
    EXPECT_EQ(array[2].as_signed(), -1);
    EXPECT_TRUE(array[3].is_double());
    EXPECT_TRUE(array[4].is_double());
    EXPECT_TRUE(array[5].is_double()); // 2^64 no longer fits an integer
    EXPECT_TRUE(array[6].is_unsigned());
}

TEST(StrictJson, KeepsRepeatedKeysInDocumentOrder)
{
    auto value = parse_strict(R"({"b":1,"a":2,"b":3})");
    ASSERT_TRUE(value);
    auto const& object = value->as_object();
    ASSERT_EQ(object.size(), 3u);
    EXPECT_EQ(object[0].key, "b");
    EXPECT_EQ(object[2].value.as_unsigned(), 3u);
    // Converted for storage, members are ordered by name and the last repeated value wins.
    EXPECT_EQ(core::json::to_nlohmann(*value).dump(), R"({"a":2,"b":3})");
}

TEST(StrictJson, CapsNestingDepth)
{
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(parse_strict(nested(core::json::MAX_DEPTH)));
    EXPECT_FALSE(parse_strict(nested(core::json::MAX_DEPTH + 1)));
    // Deep enough to overflow a recursive reader's stack is refused, not a crash.
    EXPECT_FALSE(parse_strict(nested(100000)));
}
