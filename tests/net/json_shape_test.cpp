/*
 * Feeds JSON texts to a reader that keeps only what a given shape names, and compares the result
 * with ordinary parsed JSON. One shape, GAMES, serves all the tests. The outcome has three levels:
 * nullopt when the text is refused, a JSON null when it is valid but of the wrong kind at the top,
 * and otherwise the members that fit. Parts outside the shape are dropped, yet they must still be
 * valid and still count towards the limits. The last tests bound the memory, the number of values
 * and the depth.
 */
#include "net/json_shape.h"
#include "support/peak_memory.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using nlohmann::json;
using net::JsonShape;
using net::TextBound;

// Text bounds come in two kinds: cut(5) shortens a longer text to five characters, while whole(8)
// drops a text that is longer, since part of an address is of no use. The same member name may
// appear at several levels with its own rule.
JsonShape const GAMES = JsonShape::object({},
    { JsonShape::array_of("data",
          JsonShape::object({},
              { JsonShape::number("id"), JsonShape::text("name", TextBound::cut(5)), JsonShape::boolean("live"),
                  JsonShape::text("icon", TextBound::whole(8)), JsonShape::object("creator", { JsonShape::text("name", TextBound::cut(5)) }) })),
        JsonShape::array_of("ids", JsonShape::number({})) });

TEST(ShapedJson, KeepsOnlyTheMembersTheShapeNamesOfTheirKinds)
{
    struct Case {
        char const* what;
        std::string text;
        // nullopt stands for a refused text. It differs from json(), the null that a valid reply
        // of the wrong kind gives.
        std::optional<json> kept;
    };
    // A member of the wrong kind vanishes, but an array element becomes null so that the others
    // keep their positions. For a repeated key the last value decides even when it isn't kept:
    // "ids" as [1] and then {} ends up missing. 18446744073709551615 is the largest unsigned
    // 64-bit number, and one more turns into a double. The rows from "text after the value" on are
    // refused whole, many for a fault in a member the shape doesn't name.
    Case const cases[] = {
        { "other members dropped, at every level",
            R"({"data":[{"id":1,"name":"A","price":9,"creator":{"name":"B","id":4}}],"nextPage":"x"})",
            json::parse(R"({"data":[{"id":1,"name":"A","creator":{"name":"B"}}]})") },
        { "an array of plain values", R"({"ids":[1,2,3]})", json::parse(R"({"ids":[1,2,3]})") },
        { "a value of another kind is not kept",
            R"({"data":[{"id":"1","name":7,"live":"true","creator":["B"]},{"id":{"deep":1},"name":null,"live":false}]})",
            json::parse(R"({"data":[{},{"live":false}]})") },
        { "an element of another kind stays as null in its place", R"({"data":[5,{"id":2},[{"id":3}]],"ids":[1,"2",3]})",
            json::parse(R"({"data":[null,{"id":2},null],"ids":[1,null,3]})") },
        { "a repeated key keeps its last value", R"({"data":[{"id":1,"id":2}],"data":[{"id":3}]})",
            json::parse(R"({"data":[{"id":3}]})") },
        { "a repeated key whose last value is not kept is missing", R"({"data":[{"id":1,"id":"one","name":"A","name":[]}],"ids":[1],"ids":{}})",
            json::parse(R"({"data":[{}]})") },
        { "the whole reply of another kind keeps nothing", R"( [ {"data":[]}, 5 ] )", json() },
        { "numbers keep their kinds", R"({"ids":[-5,0,-0,18446744073709551615,18446744073709551616,5.5,5e0]})",
            json::parse(R"({"ids":[-5,0,-0,18446744073709551615,18446744073709551616.0,5.5,5.0]})") },
        { "a number too large for a double is not kept", R"({"ids":[1e999,-1e999,1],"other":1e999})", json::parse(R"({"ids":[null,null,1]})") },
        { "escapes", R"({"data":[{"name":"\"\\\/\n\u00e9"}]})", json::parse(R"({"data":[{"name":"\"\\/\n\u00e9"}]})") },
        { "a surrogate pair is one character", R"({"data":[{"name":"\ud83c\udfae"}]})", json::parse(R"({"data":[{"name":"\ud83c\udfae"}]})") },
        { "text after the value", "{} {}", std::nullopt },
        { "a byte-order mark", "\xEF\xBB\xBF{}", std::nullopt },
        { "broken UTF-8 in a member nobody reads", "{\"other\":\"\xff\"}", std::nullopt },
        { "a lone surrogate in a member nobody reads", R"({"other":"\udc00"})", std::nullopt },
        { "a control character in a text", "{\"other\":\"a\tb\"}", std::nullopt },
        { "an unknown escape", R"({"other":"\x41"})", std::nullopt },
        { "a leading zero", R"({"other":01})", std::nullopt },
        { "a fraction without digits", R"({"other":1.})", std::nullopt },
        { "a trailing comma", R"({"ids":[1,2,]})", std::nullopt },
        { "a misspelt word", R"({"other":ture})", std::nullopt },
        { "cut short", R"({"data":[{"id":1})", std::nullopt },
        { "empty", "", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(net::read_shaped_json(c.text, GAMES), c.kept);
    }
}

TEST(ShapedJson, KeepsTextsWithinTheirBounds)
{
    struct Case {
        char const* what;
        std::string text;
        // No optional here: all these texts are valid, and a bound never makes the whole reply
        // fail.
        json kept;
    };
    Case const cases[] = {
        { "a name within its bound", R"({"data":[{"name":"Kart!"}]})", json::parse(R"({"data":[{"name":"Kart!"}]})") },
        { "a longer name is cut", R"({"data":[{"name":"Kart Rush"}]})", json::parse(R"({"data":[{"name":"Kart "}]})") },
        { "characters are counted, not bytes", R"({"data":[{"name":"ééééééé"}]})", json::parse(R"({"data":[{"name":"ééééé"}]})") },
        { "an escape is one character", R"({"data":[{"name":"\u00e9\n\"\\\\\/x"}]})", json::parse(R"({"data":[{"name":"é\n\"\\\\"}]})") },
        { "an address within its bound", R"({"data":[{"icon":"https://"}]})", json::parse(R"({"data":[{"icon":"https://"}]})") },
        { "a longer address is not kept", R"({"data":[{"icon":"https://a"}]})", json::parse(R"({"data":[{}]})") },
        { "a key longer than any member's matches none", R"({"data":[{")" + std::string(300, 'k') + R"(":1,"id":2}]})",
            json::parse(R"({"data":[{"id":2}]})") },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(net::read_shaped_json(c.text, GAMES), c.kept);
    }
}

// A reply made of one huge text or number costs no more than its own bytes: the reader holds no
// more of a value than its node keeps, and converts no long number.
TEST(ShapedJson, ReadsOneHugeValueWithoutHoldingIt)
{
    // Ten million bytes are about 9.5 MiB, more than the 8 MiB allowed below, so even a single
    // full copy of the value would show.
    constexpr std::size_t HUGE = 10'000'000;
    std::string const name = R"({"data":[{"id":1,"name":")" + std::string(HUGE, 'N') + R"("}]})";
    std::string const other = R"({"data":[{"id":1,"about":")" + std::string(HUGE, 'N') + R"("}]})";
    // A 1 followed by ten million zeros is far beyond a double. As a member it is dropped, as an
    // array element it becomes null.
    std::string const digits = R"({"data":[{"id":1)" + std::string(HUGE, '0') + R"(,"name":"A"}],"ids":[1)" + std::string(HUGE, '0') + "]}";
    struct Case {
        char const* what;
        // Refers to the strings above, which outlive the table, instead of copying 10 MB into each
        // row.
        std::string const& text;
        json kept;
    };
    Case const cases[] = {
        { "a kept name", name, json::parse(R"({"data":[{"id":1,"name":"NNNNN"}]})") },
        { "a text nobody reads", other, json::parse(R"({"data":[{"id":1}]})") },
        { "numbers of 10 million digits", digits, json::parse(R"({"data":[{"name":"A"}],"ids":[null]})") },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Created after the input exists and just before the read, so the growth it measures
        // leaves out the input text. It is read before the comparison, which may allocate too.
        test::PeakMemory const peak;
        auto const kept = net::read_shaped_json(c.text, GAMES);
        EXPECT_LT(peak.grown_mib(), 8);
        EXPECT_EQ(kept, c.kept);
    }
}

// Every value counts, kept or not, so a reply of countless values nobody reads is refused too.
TEST(ShapedJson, BoundsTheValuesAndTheNestingOfAReply)
{
    // The array itself is one value, so it gets count - 1 zeros: values(1) is "[]" and values(3)
    // is "[0,0]".
    auto values = [](std::size_t count) {
        std::string text = "[";
        for (std::size_t i = 1; i < count; ++i)
            text += i == 1 ? "0" : ",0";
        return text + "]";
    };
    // GAMES expects an object, so nothing of this array is kept. The check is whether the reader
    // accepted the text, and a kept null counts as accepted.
    EXPECT_TRUE(net::read_shaped_json(values(net::REPLY_VALUE_LIMIT), GAMES));
    EXPECT_FALSE(net::read_shaped_json(values(net::REPLY_VALUE_LIMIT + 1), GAMES));
    // The array alone is just within the limit; the object around it is one value more and tips it
    // over.
    auto const unread = R"({"other":)" + values(net::REPLY_VALUE_LIMIT) + "}";
    EXPECT_FALSE(net::read_shaped_json(unread, GAMES));

    // A depth of 3 gives "[[[]]]". The limit itself is allowed, one level more is not, and in the
    // last check the enclosing object is that extra level.
    auto nested = [](std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
    EXPECT_TRUE(net::read_shaped_json(nested(net::REPLY_DEPTH_LIMIT), GAMES));
    EXPECT_FALSE(net::read_shaped_json(nested(net::REPLY_DEPTH_LIMIT + 1), GAMES));
    EXPECT_FALSE(net::read_shaped_json(R"({"other":)" + nested(net::REPLY_DEPTH_LIMIT) + "}", GAMES));
}

} // namespace
