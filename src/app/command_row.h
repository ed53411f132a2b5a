#pragma once

#include "app/arguments.h"
#include "app/dispatcher.h"

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <optional>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>

// One declaration per command: the body and the kinds and names of its arguments, from which
// the reading, the refusal message and the call are made. A row reads as
//
//     Command { "set_accent", Runs::WithinCall, body<set_accent, arg::Text<"accent">> },
//
// and the body is called with the values in the listed order, after every argument was read.
// A body that needs the request itself (the window, the process's context) takes `Call const&`
// first.
namespace app {

namespace arg {

// An argument name as a template argument.
template<std::size_t N>
struct Name {
    char text[N] {};
    constexpr Name(char const (&name)[N]) { std::copy_n(name, N, text); }
    [[nodiscard]] constexpr std::string_view view() const { return { text, N - 1 }; }
};

// One kind of argument: its C++ type and the reader that gives it or the refusal.
template<Name Key, class T, Arg<T> (*Reader)(std::string_view, std::string_view, Payload const&)>
struct Kind {
    using Type = T;
    static Arg<T> read(std::string_view command, Payload const& payload)
    {
        return Reader(command, Key.view(), payload);
    }
};

template<Name Key>
using Text = Kind<Key, std::string, read_text_arg>;
template<Name Key>
using TextOrNull = Kind<Key, std::optional<std::string>, read_text_or_null_arg>;
template<Name Key>
using Bool = Kind<Key, bool, read_bool_arg>;
template<Name Key>
using U64 = Kind<Key, std::uint64_t, read_u64_arg>;
template<Name Key>
using U32OrNull = Kind<Key, std::optional<std::uint32_t>, read_u32_or_null_arg>;
template<Name Key>
using TextList = Kind<Key, std::vector<std::string>, read_text_list_arg>;
template<Name Key>
using SizeOrNull = Kind<Key, std::optional<core::Resolution>, read_size_or_null_arg>;
template<Name Key>
using TextObject = Kind<Key, std::map<std::string, std::string>, read_text_object_arg>;
template<Name Key>
using TextObjectOrNull = Kind<Key, std::optional<std::map<std::string, std::string>>, read_text_object_or_null_arg>;
template<Name Key>
using OverlayRecord = Kind<Key, core::Overlay, read_overlay_arg>;

} // namespace arg

namespace detail {

using RowResult = std::expected<nlohmann::ordered_json, std::string>;

template<auto Body, class... Values>
RowResult call_body(Call const& call, Values&&... values)
{
    if constexpr (std::invocable<decltype(Body), Call const&, Values...>)
        return Body(call, std::forward<Values>(values)...);
    else
        return Body(std::forward<Values>(values)...);
}

template<auto Body, class... Args>
RowResult run_row(Call const& call)
{
    // Braced initialisation reads the arguments in the listed order.
    std::tuple<Arg<typename Args::Type>...> read { Args::read(call.command, call.payload)... };
    std::optional<std::string> refusal;
    std::apply([&](auto const&... value) { ((refusal || value ? void() : void(refusal = value.error())), ...); },
        read);
    if (refusal)
        return std::unexpected(std::move(*refusal));
    return std::apply([&](auto&... value) { return call_body<Body>(call, std::move(*value)...); }, read);
}

} // namespace detail

// The reading and calling of one row, for `Command::run`.
template<auto Body, class... Args>
inline constexpr auto body = &detail::run_row<Body, Args...>;

} // namespace app
