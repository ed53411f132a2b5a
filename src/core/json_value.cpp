/*
 * Builds the program's own JSON tree from text or from nlohmann's values, and converts it back.
 * For text, parse_strict runs nlohmann's event parser over a TreeBuilder, which keeps the open
 * containers on a stack and moves a finished one into its parent. Integers of zero or more become
 * uint64_t whichever way they come in, and the typed readers rely on that to tell negative numbers
 * apart. Parsed objects keep their members in text order, repeated keys included, but the way back
 * to nlohmann merges those.
 */
#include "core/json_value.h"

#include <cmath>
#include <optional>

namespace core::json {

// With a repeated key the first member wins, unlike in to_nlohmann, where the last does. The
// pointer leads into this value's own members, so it must not be used once they change.
Value const* Value::find(std::string_view key) const
{
    for (auto const& member : as_object()) {
        if (member.key == key)
            return &member.value;
    }
    return nullptr;
}

namespace {

// Receives nlohmann's parse events; a handler that returns false stops the parse, with the reason
// in m_error if it has one. Serves a single parse, since the stack, root and error are never
// reset.
class TreeBuilder {
public:
    using Json = nlohmann::json;

    bool null() { return add(Value { nullptr }); }
    bool boolean(bool value) { return add(Value { value }); }
    bool number_integer(Json::number_integer_t value)
    {
        // nlohmann reports numbers with a minus sign here, so this catches -0, which becomes an
        // unsigned 0.
        if (value >= 0)
            return add(Value { static_cast<std::uint64_t>(value) });
        return add(Value { static_cast<std::int64_t>(value) });
    }
    bool number_unsigned(Json::number_unsigned_t value) { return add(Value { static_cast<std::uint64_t>(value) }); }
    bool number_float(Json::number_float_t value, Json::string_t const&)
    {
        // Infinity has no JSON form, so it must not enter the tree.
        if (!std::isfinite(value)) {
            m_error = "number out of range";
            return false;
        }
        return add(Value { static_cast<double>(value) });
    }
    bool string(Json::string_t& value) { return add(Value { std::move(value) }); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Value { Object {} }); }
    bool key(Json::string_t& key)
    {
        // The key waits in its object's frame until the value is complete. A nested object has a
        // frame of its own, so its keys don't overwrite this one.
        m_stack.back().pending_key = std::move(key);
        return true;
    }
    bool end_object() { return close(); }
    bool start_array(std::size_t) { return open(Value { Array {} }); }
    bool end_array() { return close(); }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const& error)
    {
        m_error = error.what();
        // nlohmann prefixes its messages with an internal tag; the reader shows only the text.
        if (auto bracket = m_error.find("] "); bracket != std::string::npos && m_error.starts_with("[json.exception"))
            m_error.erase(0, bracket + 2);
        return false;
    }

    std::optional<Value>& root() { return m_root; }
    std::string const& error() const { return m_error; }

private:
    struct Frame {
        Value container;
        std::string pending_key;
    };

    bool add(Value value)
    {
        // With no container open, the value is the document itself.
        if (m_stack.empty()) {
            m_root = std::move(value);
            return true;
        }
        auto& frame = m_stack.back();
        if (auto* array = std::get_if<Array>(&frame.container.data))
            array->push_back(std::move(value));
        else
            std::get<Object>(frame.container.data).push_back(Member { std::move(frame.pending_key), std::move(value) });
        return true;
    }

    bool open(Value container)
    {
        // Arrays and objects count together, and MAX_DEPTH of them may be open at once. This also
        // bounds how deep to_nlohmann recurses on a parsed value.
        if (m_stack.size() >= MAX_DEPTH) {
            m_error = "recursion limit exceeded";
            return false;
        }
        m_stack.push_back(Frame { std::move(container), {} });
        return true;
    }

    bool close()
    {
        // The container is moved out before its frame is destroyed, and the frame must be gone
        // before add runs, so that the value lands in the parent. For [[1]], the inner array
        // closes into the outer one, which then closes with an empty stack and becomes the root.
        Value finished = std::move(m_stack.back().container);
        m_stack.pop_back();
        return add(std::move(finished));
    }

    std::vector<Frame> m_stack;
    std::optional<Value> m_root;
    std::string m_error;
};

// Shared by the sorted and the ordered nlohmann type; members come out in the source's iteration
// order. Binary and discarded values have no counterpart here and become null. Recurses once per
// nesting level, without applying MAX_DEPTH.
template<class Json> Value from_any_nlohmann(Json const& json)
{
    switch (json.type()) {
    case nlohmann::json::value_t::null:
    case nlohmann::json::value_t::discarded:
        return Value { nullptr };
    case nlohmann::json::value_t::boolean:
        return Value { json.template get<bool>() };
    case nlohmann::json::value_t::number_unsigned:
        return Value { json.template get<std::uint64_t>() };
    case nlohmann::json::value_t::number_integer: {
        auto const value = json.template get<std::int64_t>();
        if (value >= 0)
            return Value { static_cast<std::uint64_t>(value) };
        return Value { value };
    }
    case nlohmann::json::value_t::number_float:
        return Value { json.template get<double>() };
    case nlohmann::json::value_t::string:
        return Value { json.template get<std::string>() };
    case nlohmann::json::value_t::binary:
        return Value { nullptr };
    case nlohmann::json::value_t::array: {
        Array array;
        array.reserve(json.size());
        for (auto const& element : json)
            array.push_back(from_any_nlohmann(element));
        return Value { std::move(array) };
    }
    case nlohmann::json::value_t::object: {
        Object object;
        object.reserve(json.size());
        for (auto it = json.begin(); it != json.end(); ++it)
            object.push_back(Member { it.key(), from_any_nlohmann(it.value()) });
        return Value { std::move(object) };
    }
    }
    return Value { nullptr };
}

} // namespace

std::expected<Value, std::string> parse_strict(std::string_view text)
{
    // nlohmann skips a leading byte-order mark silently; the program's files must not have one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::unexpected(std::string("expected value at line 1 column 1"));
    TreeBuilder builder;
    // The last argument makes the parser refuse anything but whitespace after the first value, so
    // "1 2" fails.
    bool const ok
        = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    if (!ok || !builder.root()) {
        // Covers a handler that stopped the parse without leaving a text, as binary() does.
        if (builder.error().empty())
            return std::unexpected(std::string("invalid JSON"));
        return std::unexpected(builder.error());
    }
    return std::move(*builder.root());
}

nlohmann::json to_nlohmann(Value const& value)
{
    return std::visit(
        [](auto const& data) -> nlohmann::json {
            using T = std::decay_t<decltype(data)>;
            if constexpr (std::is_same_v<T, Array>) {
                auto array = nlohmann::json::array();
                for (auto const& element : data)
                    array.push_back(to_nlohmann(element));
                return array;
            } else if constexpr (std::is_same_v<T, Object>) {
                auto object = nlohmann::json::object();
                // Assigning by key lets a later duplicate overwrite an earlier one: {"a":1,"a":2}
                // becomes {"a":2}. nlohmann::json also sorts its keys, so the member order is
                // lost.
                for (auto const& member : data)
                    object[member.key] = to_nlohmann(member.value);
                return object;
            } else {
                return nlohmann::json(data);
            }
        },
        value.data);
}

Value from_nlohmann(nlohmann::json const& json)
{
    return from_any_nlohmann(json);
}
Value from_nlohmann(nlohmann::ordered_json const& json)
{
    return from_any_nlohmann(json);
}

} // namespace core::json
