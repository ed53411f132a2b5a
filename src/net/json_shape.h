#pragma once

#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

// Reading a web reply's JSON within bounds, keeping only the members a command reads. A reply is
// outside input: a body within the byte cap can still hold millions of tiny values, and a tree of
// all of them would cost gigabytes. Here every value is counted as it is parsed, whether it is kept
// or not, and only the members the shape names are ever built. Any thread.
namespace net {

// The members of a reply that a command reads. An array takes the shape of its place for each of
// its elements; a place without members of its own keeps its value only when that is neither an
// array nor an object.
struct JsonShape {
    JsonShape(std::string_view member_key, std::vector<JsonShape> member_shapes = {})
        : key(member_key)
        , members(std::move(member_shapes))
    { }

    std::string_view key; // the member's name (unused for the whole reply)
    std::vector<JsonShape> members;
};

// Far above any reply the program asks for (a page of explore rows holds some tens of
// thousands), far below what the byte cap allows.
inline constexpr std::size_t REPLY_VALUE_LIMIT = 250'000;
// Deeper than any reply the program reads.
inline constexpr std::size_t REPLY_DEPTH_LIMIT = 32;

// One JSON text read strictly (only space, tab, line feed and carriage return around the value,
// no byte-order mark, nothing after it, valid UTF-8 and escapes, finite numbers) into the members
// `shape` names, a repeated key keeping its last value. Nothing when the text breaks one of those
// rules, holds more than REPLY_VALUE_LIMIT values or nests deeper than REPLY_DEPTH_LIMIT.
[[nodiscard]] std::optional<nlohmann::json> read_shaped_json(std::string_view text, JsonShape const& shape);

} // namespace net
