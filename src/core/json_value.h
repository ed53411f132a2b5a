#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace core::json {

struct Member;
struct Value;
using Array = std::vector<Value>;
using Object = std::vector<Member>; // in document order, a key given twice kept twice

// A JSON value exactly as the text had it: integer kinds apart from fractions, and objects with
// their members in order and repeated keys intact, so that each reader decides what a repeated
// key means for it.
struct Value {
    std::variant<std::nullptr_t, bool, std::uint64_t, std::int64_t, double, std::string, Array, Object> data;

    bool is_null() const { return std::holds_alternative<std::nullptr_t>(data); }
    bool is_bool() const { return std::holds_alternative<bool>(data); }
    bool is_unsigned() const { return std::holds_alternative<std::uint64_t>(data); }
    bool is_signed() const { return std::holds_alternative<std::int64_t>(data); }
    bool is_double() const { return std::holds_alternative<double>(data); }
    bool is_string() const { return std::holds_alternative<std::string>(data); }
    bool is_array() const { return std::holds_alternative<Array>(data); }
    bool is_object() const { return std::holds_alternative<Object>(data); }

    bool as_bool() const { return std::get<bool>(data); }
    std::uint64_t as_unsigned() const { return std::get<std::uint64_t>(data); }
    std::int64_t as_signed() const { return std::get<std::int64_t>(data); }
    double as_double() const { return std::get<double>(data); }
    std::string const& as_string() const { return std::get<std::string>(data); }
    Array const& as_array() const { return std::get<Array>(data); }
    Object const& as_object() const { return std::get<Object>(data); }

    // The first member with this key, or null when there is none (objects only).
    Value const* find(std::string_view key) const;
};

struct Member {
    std::string key;
    Value value;
};

constexpr std::size_t MAX_DEPTH = 128;

// Reads one JSON text strictly: only space, tab, line feed and carriage return around the value
// (a byte-order mark is refused), nothing after it, valid UTF-8 and escapes, finite numbers, and
// at most MAX_DEPTH nested arrays and objects.
[[nodiscard]] std::expected<Value, std::string> parse_strict(std::string_view text);

// The value as nlohmann's JSON: objects ordered by member name in byte order, a repeated key
// keeping its last value.
[[nodiscard]] nlohmann::json to_nlohmann(Value const&);

// The reverse, for values the program builds itself.
[[nodiscard]] Value from_nlohmann(nlohmann::json const&);
[[nodiscard]] Value from_nlohmann(nlohmann::ordered_json const&);

} // namespace core::json
