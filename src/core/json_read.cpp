#include "core/json_read.h"

#include <limits>

namespace core::json {

namespace {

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

std::string format_double(double value)
{
    std::string text = nlohmann::json(value).dump();
    if (text.find_first_of(".eE") == std::string::npos)
        text += ".0";
    return text;
}

} // namespace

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
    if (value.is_signed())
        return std::unexpected("invalid value: " + describe(value) + ", expected u64");
    return std::unexpected(invalid_type(value, "u64"));
}

Read<std::uint32_t> read_u32(Value const& value)
{
    if (value.is_unsigned() && value.as_unsigned() <= std::numeric_limits<std::uint32_t>::max())
        return static_cast<std::uint32_t>(value.as_unsigned());
    if (value.is_unsigned() || value.is_signed())
        return std::unexpected("invalid value: " + describe(value) + ", expected u32");
    return std::unexpected(invalid_type(value, "u32"));
}

template<class T> static Read<std::vector<T>> read_list(Value const& value, Read<T> (*read)(Value const&))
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

std::optional<std::string> read_record(Value const& value, std::string_view description, std::span<Field const> fields)
{
    if (value.is_array()) {
        auto const& array = value.as_array();
        if (array.size() > fields.size()) {
            return invalid_length(
                array.size(), std::string(description) + " with " + std::to_string(fields.size()) + " elements");
        }
        for (std::size_t i = 0; i < array.size(); ++i) {
            if (auto error = fields[i].read(array[i]))
                return error;
        }
        return std::nullopt;
    }
    if (!value.is_object())
        return invalid_type(value, description);
    std::vector<bool> seen(fields.size(), false);
    for (auto const& member : value.as_object()) {
        for (std::size_t i = 0; i < fields.size(); ++i) {
            if (fields[i].key != member.key)
                continue;
            if (seen[i])
                return "duplicate field `" + member.key + "`";
            seen[i] = true;
            if (auto error = fields[i].read(member.value))
                return error;
            break;
        }
    }
    return std::nullopt;
}

} // namespace core::json
