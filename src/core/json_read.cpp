/*
 * Turns parsed JSON values into plain C++ values and words the error text when a value has the
 * wrong shape. A reader checks the value's kind first and returns either the converted value or a
 * message, which invalid_type and invalid_length build around describe. Lists go through
 * read_list, and records through read_fields, which hands values to the callbacks in its field
 * table. The first failure ends a read, so a caller sees one message even when several things are
 * wrong.
 */
#include "core/json_read.h"

#include <limits>

namespace core::json {

namespace {

// Escapes only quotes and backslashes, so a"b comes out as "a\"b"; a line break or other control
// character goes into the message as it is.
std::string quote(std::string_view text)
{
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + "\"";
}

// The shortest digits that read back as `value`, written out in plain decimal notation with at
// least one digit after the point, as the front end's own JSON reader describes a number:
// 2^64 is "18446744073709552000.0" and 1e-7 is "0.0000001", never an exponent.
std::string format_double(double value)
{
    // Expects a finite value: dump() writes infinities and NaN as null, which leaves no digits to
    // work on.
    std::string const shortest = nlohmann::json(value).dump();
    std::string_view text = shortest;
    std::string sign;
    if (text.starts_with('-')) {
        sign = "-";
        text.remove_prefix(1);
    }
    int exponent = 0;
    // The exponent is cut off here and added to the point's position below. 2^64 arrives as
    // 1.8446744073709552e+19: 17 digits with the point after the first, then moved to 1 + 19 = 20.
    if (auto const e = text.find_first_of("eE"); e != std::string_view::npos) {
        exponent = std::stoi(std::string(text.substr(e + 1)));
        text = text.substr(0, e);
    }
    std::string digits;
    // Counts the digits that stand before the decimal point. Without a point in the text, that is
    // the whole text.
    int point = static_cast<int>(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '.')
            point = static_cast<int>(i);
        else
            digits += text[i];
    }
    point += exponent;
    // Leading zeros ("0.001") would otherwise survive the shift of the point.
    while (digits.size() > 1 && digits.front() == '0') {
        // Dropping a digit from the front moves the point one place left too. For 0.001 the digits
        // 0001 with point 1 become 1 with point -2, which is written below as "0." plus two zeros
        // plus 1.
        digits.erase(digits.begin());
        --point;
    }
    // Only zeros after the point may go: 100.0 has digits 1000 and point 3, and stops at 100,
    // where the point has reached the end.
    while (digits.size() > 1 && digits.back() == '0' && point < static_cast<int>(digits.size()))
        digits.pop_back();
    std::string plain;
    // The point lies before the digits, after them or among them. The first two cases fill the gap
    // with zeros: point 20 with 17 digits appends three zeros and ".0".
    if (point <= 0)
        plain = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    else if (point >= static_cast<int>(digits.size()))
        plain = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    else
        plain = digits.substr(0, static_cast<std::size_t>(point)) + "." + digits.substr(static_cast<std::size_t>(point));
    return sign + plain;
}

} // namespace

// Scalars are shown with their value, a string in full however long it is; arrays and objects are
// named by kind alone.
std::string describe(Value const& value)
{
    if (value.is_null())
        return "null";
    if (value.is_bool())
        return std::string("boolean `") + (value.as_bool() ? "true" : "false") + "`";
    if (value.is_unsigned())
        return "integer `" + std::to_string(value.as_unsigned()) + "`";
    if (value.is_signed())
        return "integer `" + std::to_string(value.as_signed()) + "`";
    if (value.is_double())
        return "floating point `" + format_double(value.as_double()) + "`";
    if (value.is_string())
        return "string " + quote(value.as_string());
    if (value.is_array())
        return "sequence";
    return "map";
}

std::string invalid_type(Value const& value, std::string_view expected)
{
    return "invalid type: " + describe(value) + ", expected " + std::string(expected);
}

std::string invalid_length(std::size_t length, std::string_view expected)
{
    return "invalid length " + std::to_string(length) + ", expected " + std::string(expected);
}

Read<std::string> read_string(Value const& value)
{
    if (!value.is_string())
        return std::unexpected(invalid_type(value, "a string"));
    return value.as_string();
}

Read<bool> read_bool(Value const& value)
{
    if (!value.is_bool())
        return std::unexpected(invalid_type(value, "a boolean"));
    return value.as_bool();
}

Read<std::uint64_t> read_u64(Value const& value)
{
    if (value.is_unsigned())
        return value.as_unsigned();
    // Integers of zero or more are stored as unsigned by the parser, so a signed one is negative:
    // right kind, wrong range. -5 gives "invalid value: integer `-5`, expected u64", while 5.0 is
    // refused as an invalid type.
    if (value.is_signed())
        return std::unexpected("invalid value: " + describe(value) + ", expected u64");
    return std::unexpected(invalid_type(value, "u64"));
}

Read<std::uint32_t> read_u32(Value const& value)
{
    // The range is checked before the cast, which would otherwise wrap: 4294967295 passes,
    // 4294967296 is refused.
    if (value.is_unsigned() && value.as_unsigned() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.as_unsigned());
    if (value.is_unsigned() || value.is_signed())
        return std::unexpected("invalid value: " + describe(value) + ", expected u32");
    return std::unexpected(invalid_type(value, "u32"));
}

Read<std::int64_t> read_i64(Value const& value)
{
    if (value.is_signed())
        return value.as_signed();
    if (value.is_unsigned()) {
        // Compared as unsigned, so that 9223372036854775808 is refused here and does not turn
        // negative in the cast.
        if (value.as_unsigned() <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(value.as_unsigned());
        // An integer of the right kind, only too large: a value fault, not a type fault.
        return std::unexpected("invalid value: " + describe(value) + ", expected i64");
    }
    return std::unexpected(invalid_type(value, "i64"));
}

Read<std::vector<std::string>> read_string_list(Value const& value)
{
    return read_list(value, read_string);
}

Read<std::vector<std::uint64_t>> read_u64_list(Value const& value)
{
    return read_list(value, read_u64);
}

Read<std::map<std::string, std::string>> read_string_map(Value const& value)
{
    if (!value.is_object())
        return std::unexpected(invalid_type(value, "a map"));
    std::map<std::string, std::string> map;
    // A value that a later duplicate key would replace must still be a string: {"a":1,"a":"x"} is
    // refused.
    for (auto const& member : value.as_object()) {
        auto text = read_string(member.value);
        if (!text)
            return std::unexpected(text.error());
        map.insert_or_assign(member.key, std::move(*text));
    }
    return map;
}

Read<std::pair<std::uint32_t, std::uint32_t>> read_u32_pair(Value const& value)
{
    if (!value.is_array())
        return std::unexpected(invalid_type(value, "a tuple of size 2"));
    auto const& array = value.as_array();
    // Must come before the two elements are indexed below.
    if (array.size() != 2)
        return std::unexpected(invalid_length(array.size(), "a tuple of size 2"));
    auto first = read_u32(array[0]);
    if (!first)
        return std::unexpected(first.error());
    auto second = read_u32(array[1]);
    if (!second)
        return std::unexpected(second.error());
    return std::pair { *first, *second };
}

// The result is an error text, so an empty optional means success. Fields are read one after
// another as they are met; after an error, those read earlier have already gone through their
// callbacks, so the record may be partly filled.
std::optional<std::string> read_fields(Value const& value, std::string_view description, std::span<Field const> fields)
{
    if (value.is_array()) {
        auto const& array = value.as_array();
        // With three fields, an array of four gives "invalid length 4, expected struct Settings
        // with 3 elements" when the description is "struct Settings".
        if (array.size() > fields.size()) {
            return invalid_length(
                array.size(), std::string(description) + " with " + std::to_string(fields.size()) + " elements");
        }
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (auto error = fields[i].read(array[i]))
                return error;
        }
        for (std::size_t i = array.size(); i < fields.size(); ++i) {
            if (fields[i].required)
                return "missing field `" + std::string(fields[i].key) + "`";
        }
        return std::nullopt;
    }
    if (!value.is_object())
        return invalid_type(value, description);
    // Indexed like `fields`. It is needed because a parsed object keeps repeated keys as separate
    // members.
    std::vector<bool> seen(fields.size(), false);
    for (auto const& member : value.as_object()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != member.key)
                continue;
            // Checked before the read, so the second value is never looked at. Repeated unknown
            // keys match no field and pass unnoticed.
            if (seen[i])
                return "duplicate field `" + member.key + "`";
            seen[i] = true;
            if (auto error = fields[i].read(member.value))
                return error;
            break;
        }
    }
    // Runs after the members, so a bad value or a duplicate is reported ahead of a missing field;
    // of several missing ones, the first in field order is named.
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (fields[i].required && !seen[i])
            return "missing field `" + std::string(fields[i].key) + "`";
    }
    return std::nullopt;
}

} // namespace core::json
