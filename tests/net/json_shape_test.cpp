#include "net/json_shape.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;

net::JsonShape const GAMES { {}, { { "data", { { "id" }, { "name" }, { "creator", { { "name" } } } } } } };

TEST(ShapedJson, KeepsOnlyTheMembersTheShapeNames)
{
    struct Case {
        char const* what;
        std::string text;
        std::optional<json> kept;
    };
    Case const cases[] = {
        { "other members dropped, at every level",
            R"({"data":[{"id":1,"name":"A","price":9,"creator":{"name":"B","id":4}}],"nextPage":"x"})",
            json::parse(R"({"data":[{"id":1,"name":"A","creator":{"name":"B"}}]})") },
        { "every element of an array takes its place's shape", R"({"data":[{"id":1},{"id":2,"x":[1,2]},{"name":"C"}]})",
            json::parse(R"({"data":[{"id":1},{"id":2},{"name":"C"}]})") },
        { "arrays within arrays too", R"({"data":[[{"id":1,"y":0}],[]]})", json::parse(R"({"data":[[{"id":1}],[]]})") },
        { "a place without members keeps plain values only",
            R"({"data":[{"id":{"deep":1},"name":["A"],"creator":"text"}]})",
            json::parse(R"({"data":[{"creator":"text"}]})") },
        { "a repeated key keeps its last value", R"({"data":[{"id":1,"id":2}],"data":[{"id":3}]})",
            json::parse(R"({"data":[{"id":3}]})") },
        { "the whole reply an array", R"( [ {"data":[]}, 5 ] )", json::parse(R"([{"data":[]},5])") },
        { "a bare value", "5", json(5) },
        { "numbers keep their kinds", R"({"data":[{"id":-5},{"id":18446744073709551615},{"id":5.5}]})",
            json::parse(R"({"data":[{"id":-5},{"id":18446744073709551615},{"id":5.5}]})") },
        { "text after the value", "{} {}", std::nullopt },
        { "a byte-order mark", "\xEF\xBB\xBF{}", std::nullopt },
        { "broken UTF-8 in a member nobody reads", "{\"other\":\"\xff\"}", std::nullopt },
        { "a number too large for a double", R"({"other":1e999})", std::nullopt },
        { "cut short", R"({"data":[{"id":1})", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(net::read_shaped_json(c.text, GAMES), c.kept);
    }
}

// Every value counts, kept or not, so a reply of countless values nobody reads is refused too.
TEST(ShapedJson, BoundsTheValuesAndTheNestingOfAReply)
{
    auto values = [](std::size_t count) {
        std::string text = "[";
        for (std::size_t i = 1; i < count; ++i)
            text += i == 1 ? "0" : ",0";
        return text + "]";
    };
    EXPECT_TRUE(net::read_shaped_json(values(net::REPLY_VALUE_LIMIT), GAMES));
    EXPECT_FALSE(net::read_shaped_json(values(net::REPLY_VALUE_LIMIT + 1), GAMES));
    auto const unread = R"({"other":)" + values(net::REPLY_VALUE_LIMIT) + "}";
    EXPECT_FALSE(net::read_shaped_json(unread, GAMES));

    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(net::read_shaped_json(nested(net::REPLY_DEPTH_LIMIT), GAMES));
    EXPECT_FALSE(net::read_shaped_json(nested(net::REPLY_DEPTH_LIMIT + 1), GAMES));
    EXPECT_FALSE(net::read_shaped_json(R"({"other":)" + nested(net::REPLY_DEPTH_LIMIT) + "}", GAMES));
}

} // namespace
