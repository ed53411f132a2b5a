#pragma once

#include "core/json_value.h"
#include "core/records.h"
#include "shell/invoke.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The readers of command arguments, one per argument kind. Each takes the command's name, the
// argument's name and the request's payload, and gives the value or the message that refuses
// the command: "invalid args `{argument}` for command `{command}`: {cause}". The argument is the
// payload object's member of that name (the last one when a key is given twice); any other
// payload counts as an object without it. Pure: the readers never answer the request.
namespace app {

using Payload = std::variant<core::json::Value, shell::RawBytes>;

template<class T>
using Arg = std::expected<T, std::string>;

[[nodiscard]] std::string invalid_args_message(
    std::string_view command, std::string_view argument, std::string_view cause);

// A string.
[[nodiscard]] Arg<std::string> read_text_arg(std::string_view command, std::string_view argument, Payload const&);
// A string or null; an absent key counts as null.
[[nodiscard]] Arg<std::optional<std::string>> read_text_or_null_arg(
    std::string_view command, std::string_view argument, Payload const&);
// true or false.
[[nodiscard]] Arg<bool> read_bool_arg(std::string_view command, std::string_view argument, Payload const&);
// An integer written without fraction or exponent, from 0 to 2^64-1.
[[nodiscard]] Arg<std::uint64_t> read_u64_arg(std::string_view command, std::string_view argument, Payload const&);
// An integer from 0 to 2^32-1, or null; an absent key counts as null.
[[nodiscard]] Arg<std::optional<std::uint32_t>> read_u32_or_null_arg(
    std::string_view command, std::string_view argument, Payload const&);
// An array of strings.
[[nodiscard]] Arg<std::vector<std::string>> read_text_list_arg(
    std::string_view command, std::string_view argument, Payload const&);
// An array of exactly two unsigned 32-bit integers (width, height), or null; absent counts as null.
[[nodiscard]] Arg<std::optional<core::Resolution>> read_size_or_null_arg(
    std::string_view command, std::string_view argument, Payload const&);
// An object whose values are all strings.
[[nodiscard]] Arg<std::map<std::string, std::string>> read_text_object_arg(
    std::string_view command, std::string_view argument, Payload const&);
// The same or null; an absent key counts as null.
[[nodiscard]] Arg<std::optional<std::map<std::string, std::string>>> read_text_object_or_null_arg(
    std::string_view command, std::string_view argument, Payload const&);
// An object (or array) in the form of the `Overlay` record.
[[nodiscard]] Arg<core::Overlay> read_overlay_arg(std::string_view command, std::string_view argument, Payload const&);

} // namespace app
