/*
 * Turns one member of a command's payload into a typed value, or into the message that refuses the
 * command. The public readers at the end only pair a value reader with a rule for null:
 * read_required hands every found value to the reader, read_nullable answers null itself. Both
 * fetch the member through look_up and wrap the reader's error with invalid_args_message, so all
 * refusals have one form. Nothing is kept between calls except a constant null value.
 */
#include "app/arguments.h"

#include "core/json_read.h"

namespace app {

namespace json = core::json;

namespace {

// What look_up does when the key is missing. It does not concern a null that is written out, which
// counts as found in both cases.
enum class Absent { Refused, IsNull };

// The argument's value, null for an absent key of a kind that allows null, or the message.
Arg<json::Value const*> look_up(
    std::string_view command, std::string_view argument, Payload const& payload, Absent absent)
{
    // Static because its address is returned and must outlive the call. The other pointers look_up
    // returns lead into the payload, so they are valid only while the payload lives.
    static json::Value const null_value {};
    auto const* value = std::get_if<json::Value>(&payload);
    if (!value) {
        return std::unexpected(invalid_args_message(command, argument,
            "command " + std::string(command) + " expected a value for key " + std::string(argument)
                + " but the IPC call used a bytes payload"));
    }
    json::Value const* found = nullptr;
    // An array, number or other non-object leaves found empty, and so is treated exactly like an
    // object without the key.
    if (value->is_object()) {
        // The front end's JSON reader keeps the last of repeated keys, so the last one counts.
        for (auto const& member : value->as_object()) {
            if (member.key == argument)
                found = &member.value;
        }
    }
    if (found)
        return found;
    if (absent == Absent::IsNull)
        return &null_value;
    return std::unexpected(invalid_args_message(
        command, argument, "command " + std::string(command) + " missing required key " + std::string(argument)));
}

// An explicit null reaches the reader here, which decides whether to refuse it.
template<class T>
Arg<T> read_required(std::string_view command, std::string_view argument, Payload const& payload,
    json::Read<T> (*read)(json::Value const&))
{
    auto value = look_up(command, argument, payload, Absent::Refused);
    if (!value)
        return std::unexpected(value.error());
    // The first star opens the expected, the second follows the pointer; look_up gives no null
    // pointer on success.
    auto result = read(**value);
    if (!result)
        return std::unexpected(invalid_args_message(command, argument, result.error()));
    return std::move(*result);
}

template<class T>
Arg<std::optional<T>> read_nullable(std::string_view command, std::string_view argument, Payload const& payload,
    json::Read<T> (*read)(json::Value const&))
{
    auto value = look_up(command, argument, payload, Absent::IsNull);
    if (!value)
        return std::unexpected(value.error());
    // An absent key and a written null both end here as an empty optional, so the reader is called
    // only with other values. An empty optional is a success, distinct from the error above.
    if ((*value)->is_null())
        return std::optional<T> {};
    auto result = read(**value);
    if (!result)
        return std::unexpected(invalid_args_message(command, argument, result.error()));
    return std::optional<T> { std::move(*result) };
}

// Two elements read in order, then the length: the element's own fault is named before a
// length fault, and an array that is too long is described as the front end's reader does.
json::Read<core::Resolution> read_size(json::Value const& value)
{
    constexpr std::string_view expected = "a tuple of size 2";
    if (!value.is_array())
        return std::unexpected(json::invalid_type(value, expected));
    auto const& array = value.as_array();
    std::uint32_t parts[2] {};
    for (std::size_t i = 0; i < 2; ++i) {
        // The length is checked only when an element is needed: [] fails with length 0 and [800]
        // with length 1, but ["x"] fails on its element, not its length.
        if (i >= array.size())
            return std::unexpected(json::invalid_length(i, expected));
        auto part = json::read_u32(array[i]);
        if (!part)
            return std::unexpected(part.error());
        parts[i] = *part;
    }
    // Reached only after two good elements: [800, 600, 1] is refused with length 3, while [800,
    // "x", 1] already failed on "x".
    if (array.size() > 2)
        return std::unexpected(json::invalid_length(array.size(), "fewer elements in array"));
    return core::Resolution { parts[0], parts[1] };
}

// Like the front end's reader: a repeated key keeps its last value, and the members are checked
// in key order.
json::Read<std::map<std::string, std::string>> read_text_object(json::Value const& value)
{
    if (!value.is_object())
        return std::unexpected(json::invalid_type(value, "a map"));
    // Holds pointers into value, which outlives them, so texts are copied only once checked. For
    // {"b": 1, "a": "x", "b": "y"} the 1 is replaced before anything is checked and the object is
    // accepted; for {"b": 1, "a": 2} the fault reported is that of "a".
    std::map<std::string, json::Value const*> latest;
    for (auto const& member : value.as_object())
        latest.insert_or_assign(member.key, &member.value);
    std::map<std::string, std::string> texts;
    for (auto const& [key, member_value] : latest) {
        auto text = json::read_string(*member_value);
        if (!text)
            return std::unexpected(text.error());
        texts.emplace(key, std::move(*text));
    }
    return texts;
}

} // namespace

std::string invalid_args_message(std::string_view command, std::string_view argument, std::string_view cause)
{
    // For a command "open" lacking "path" the whole text reads: invalid args `path` for command
    // `open`: command open missing required key path.
    return "invalid args `" + std::string(argument) + "` for command `" + std::string(command)
        + "`: " + std::string(cause);
}

Arg<std::string> read_text_arg(std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_required(command, argument, payload, json::read_string);
}

Arg<std::optional<std::string>> read_text_or_null_arg(
    std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_nullable(command, argument, payload, json::read_string);
}

Arg<bool> read_bool_arg(std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_required(command, argument, payload, json::read_bool);
}

Arg<std::uint64_t> read_u64_arg(std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_required(command, argument, payload, json::read_u64);
}

Arg<std::optional<std::uint32_t>> read_u32_or_null_arg(
    std::string_view command, std::string_view argument, Payload const& payload)
{
    // Keeps 0 apart from null: 0 gives an optional holding 0, null an empty one.
    return read_nullable(command, argument, payload, json::read_u32);
}

Arg<std::vector<std::string>> read_text_list_arg(
    std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_required(command, argument, payload, json::read_string_list);
}

Arg<std::optional<core::Resolution>> read_size_or_null_arg(
    std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_nullable(command, argument, payload, read_size);
}

Arg<std::map<std::string, std::string>> read_text_object_arg(
    std::string_view command, std::string_view argument, Payload const& payload)
{
    return read_required(command, argument, payload, read_text_object);
}

Arg<std::optional<std::map<std::string, std::string>>> read_text_object_or_null_arg(
    std::string_view command, std::string_view argument, Payload const& payload)
{
    // An empty object gives an empty map, while null or an absent key gives no map; callers can
    // tell the two apart.
    return read_nullable(command, argument, payload, read_text_object);
}

Arg<core::Overlay> read_overlay_arg(std::string_view command, std::string_view argument, Payload const& payload)
{
    // The record's own reader fits the same function pointer type, so its errors get the common
    // prefix too.
    return read_required(command, argument, payload, core::read_overlay);
}

} // namespace app
