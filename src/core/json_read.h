#pragma once

#include "core/json_value.h"

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// Typed reading of JSON values with the error texts the front end sees for a refused argument,
// such as "invalid type: null, expected a string" or "duplicate field `accent`".
namespace core::json {

template<class T> using Read = std::expected<T, std::string>;

// How a value is named in an error: "null", "boolean `true`", "integer `5`", "string \"x\"", ...
[[nodiscard]] std::string describe(Value const&);
[[nodiscard]] std::string invalid_type(Value const&, std::string_view expected);
[[nodiscard]] std::string invalid_length(std::size_t length, std::string_view expected);

[[nodiscard]] Read<std::string> read_string(Value const&);
[[nodiscard]] Read<bool> read_bool(Value const&);
[[nodiscard]] Read<std::uint64_t> read_u64(Value const&);
[[nodiscard]] Read<std::uint32_t> read_u32(Value const&);
[[nodiscard]] Read<std::int64_t> read_i64(Value const&);
[[nodiscard]] Read<std::vector<std::string>> read_string_list(Value const&);
[[nodiscard]] Read<std::vector<std::uint64_t>> read_u64_list(Value const&);
// A repeated key keeps its last value.
[[nodiscard]] Read<std::map<std::string, std::string>> read_string_map(Value const&);
// An array of exactly two unsigned 32-bit integers.
[[nodiscard]] Read<std::pair<std::uint32_t, std::uint32_t>> read_u32_pair(Value const&);

// Null, or whatever `read` accepts.
template<class T> [[nodiscard]] Read<std::optional<T>> read_nullable(Value const& value, Read<T> (*read)(Value const&))
{
    if (value.is_null())
        return std::optional<T> {};
    auto inner = read(value);
    if (!inner)
        return std::unexpected(inner.error());
    return std::optional<T> { std::move(*inner) };
}

// An array whose every element `read` accepts.
template<class T> [[nodiscard]] Read<std::vector<T>> read_list(Value const& value, Read<T> (*read)(Value const&))
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a sequence"));
    std::vector<T> list;
    list.reserve(value.as_array().size());
    for (auto const& element : value.as_array()) {
        auto item = read(element);
        if (!item)
            return std::unexpected(item.error());
        list.push_back(std::move(*item));
    }
    return list;
}

// One field of a record: its JSON key and what reads its value into the record. The reader
// returns an error text, or nothing on success. A required field is one without which the record
// would be misread: a record that lacks it is refused.
struct Field {
    std::string_view key;
    std::function<std::optional<std::string>(Value const&)> read;
    bool required = false;
};

// Reads a record from an object (unknown members skipped, a known key given twice refused,
// missing fields left at their defaults) or from an array of its field values in field order
// (missing trailing fields left at their defaults). A missing required field is refused with
// "missing field `files`". Anything else is refused with a message naming `description`, such
// as "struct Settings".
[[nodiscard]] std::optional<std::string> read_fields(
    Value const&, std::string_view description, std::span<Field const>);

// Stores a successful read into `target`; hands an error back for `Field::read`.
template<class T, class U> std::optional<std::string> store(T& target, Read<U> read)
{
    if (!read)
        return read.error();
    target = std::move(*read);
    return std::nullopt;
}

} // namespace core::json
