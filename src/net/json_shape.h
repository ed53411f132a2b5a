#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

// Reading a web reply's JSON within bounds, keeping only the members a command reads. A reply is
// outside input: a body within the byte cap can still hold millions of tiny values, one text of
// thirty million characters or a number of as many digits, and a tree of it all would cost
// gigabytes. Here every value is counted as it is read, whether it is kept or not; a text is kept
// only as far as its member's bound, and a number is converted only where it is kept and short
// enough to be one the program can use. Any thread.
namespace net {

// How much of a text a member keeps, in Unicode characters: a name or a title is cut to what the
// page can show; an address, or a word the program compares with its own, is kept whole or, when
// it is longer, not at all.
struct TextBound {
    enum class Longer { Cut, Dropped };
    std::size_t characters;
    Longer longer;

    [[nodiscard]] static constexpr TextBound cut(std::size_t characters) { return { characters, Longer::Cut }; }
    [[nodiscard]] static constexpr TextBound whole(std::size_t characters) { return { characters, Longer::Dropped }; }
};

// The members of a reply that a command reads. Each node has one kind, and one rule holds for all
// of them: a value is kept only where its JSON kind is its node's (a number where a number is
// read, an object where members are), and nothing else is. A member whose value is not kept is
// missing, also when its key came before with a value that was kept: of a repeated key, the last
// wins. An element of an array that is not kept stays as null, so that the others keep their places.
struct JsonShape {
    enum class Kind { Boolean, Number, Text, Object, Array };

    Kind kind;
    std::string_view key; // the member's name (unused for the whole reply and an array's elements)
    std::vector<JsonShape> members; // an object's members; an array's one element shape
    TextBound bound = TextBound::whole(0); // a text's

    [[nodiscard]] static JsonShape boolean(std::string_view key) { return { Kind::Boolean, key, {} }; }
    [[nodiscard]] static JsonShape number(std::string_view key) { return { Kind::Number, key, {} }; }
    [[nodiscard]] static JsonShape text(std::string_view key, TextBound bound) { return { Kind::Text, key, {}, bound }; }
    [[nodiscard]] static JsonShape object(std::string_view key, std::vector<JsonShape> members)
    {
        return { Kind::Object, key, std::move(members) };
    }
    [[nodiscard]] static JsonShape array_of(std::string_view key, JsonShape element)
    {
        return { Kind::Array, key, { std::move(element) } };
    }
};

// Far above any reply the program asks for (a page of explore rows holds some tens of
// thousands), far below what the byte cap allows.
inline constexpr std::size_t REPLY_VALUE_LIMIT = 250'000;
// Deeper than any reply the program reads.
inline constexpr std::size_t REPLY_DEPTH_LIMIT = 32;
// Longer than any number the program can use (2^64-1 has 20 digits, a double's exact text 24
// characters); a longer one is read but never converted, and counts as not kept.
inline constexpr std::size_t REPLY_NUMBER_CHARACTERS = 64;

// One JSON text read strictly (only space, tab, line feed and carriage return around the value,
// no byte-order mark, nothing after it, valid UTF-8 and escapes) into the members `shape` names.
// Nothing when the text breaks one of those rules, holds more than REPLY_VALUE_LIMIT values or
// nests deeper than REPLY_DEPTH_LIMIT; null when the whole reply is not of the shape's kind.
// Numbers keep their JSON kinds (unsigned, negative, with fraction or exponent); one that is not
// finite as a double, or longer than REPLY_NUMBER_CHARACTERS, is not kept.
[[nodiscard]] std::optional<nlohmann::json> read_shaped_json(std::string_view text, JsonShape const& shape);

} // namespace net
