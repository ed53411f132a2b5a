#include "net/json_shape.h"

#include "platform/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>

namespace net {

namespace {

using Json = nlohmann::json;

// A key longer than this names no member, so no more of it is kept.
constexpr std::size_t KEY_CHARACTERS = 256;

// A JSON reader of its own rather than the JSON library's: the library's reader holds every text
// and number whole before it hands it on (twice over, for its error messages), so a single member
// of thirty million characters cost hundreds of megabytes whether it was kept or not. This one
// reads the text once, from start to end, and holds no more of a value than its node keeps.
class ShapedReader {
public:
    explicit ShapedReader(std::string_view text)
        : m_text(text)
    { }

    std::optional<Json> document(JsonShape const& shape)
    {
        // A byte-order mark is no white space, and no value: a reply that starts with one is refused.
        skip_space();
        std::optional<Json> kept;
        if (!value(&shape, 0, kept))
            return std::nullopt;
        skip_space();
        if (m_at != m_text.size())
            return std::nullopt;
        return kept ? std::move(*kept) : Json();
    }

private:
    std::string_view m_text;
    std::size_t m_at = 0;
    std::size_t m_values = 0;

    [[nodiscard]] bool at_end() const { return m_at >= m_text.size(); }
    [[nodiscard]] char peek() const { return at_end() ? '\0' : m_text[m_at]; }

    void skip_space()
    {
        while (!at_end() && (peek() == ' ' || peek() == '\t' || peek() == '\n' || peek() == '\r'))
            ++m_at;
    }

    // Reads one value; `kept` holds it when `shape` keeps it. False when the text is no JSON
    // there or passes a bound.
    bool value(JsonShape const* shape, std::size_t depth, std::optional<Json>& kept)
    {
        if (++m_values > REPLY_VALUE_LIMIT)
            return false;
        switch (peek()) {
        case '{':
            return object(shape, depth, kept);
        case '[':
            return array(shape, depth, kept);
        case '"':
            return text(shape, kept);
        case 't':
            return literal("true", shape, Json(true), kept);
        case 'f':
            return literal("false", shape, Json(false), kept);
        case 'n':
            return literal("null", nullptr, Json(), kept);
        default:
            return number(shape, kept);
        }
    }

    static bool is(JsonShape const* shape, JsonShape::Kind kind) { return shape && shape->kind == kind; }

    // Reads the items of an object or array, from its opening bracket to `close`, separated by
    // commas; `item` reads one.
    template<class Item> bool items(char close, Item const& item)
    {
        ++m_at;
        skip_space();
        if (peek() == close) {
            ++m_at;
            return true;
        }
        while (true) {
            skip_space();
            if (!item())
                return false;
            skip_space();
            if (peek() != ',')
                break;
            ++m_at;
        }
        if (peek() != close)
            return false;
        ++m_at;
        return true;
    }

    bool object(JsonShape const* shape, std::size_t depth, std::optional<Json>& kept)
    {
        if (depth >= REPLY_DEPTH_LIMIT)
            return false;
        bool const keep = is(shape, JsonShape::Kind::Object);
        Json members = keep ? Json::object() : Json();
        bool const read = items('}', [&] {
            std::string key;
            bool whole = true;
            if (peek() != '"' || !string(&key, KEY_CHARACTERS, whole))
                return false;
            skip_space();
            if (peek() != ':')
                return false;
            ++m_at;
            skip_space();
            JsonShape const* member = nullptr;
            if (keep && whole) {
                auto const found = std::ranges::find(shape->members, std::string_view(key), &JsonShape::key);
                member = found == shape->members.end() ? nullptr : &*found;
            }
            std::optional<Json> member_value;
            if (!value(member, depth + 1, member_value))
                return false;
            // The last of a repeated key wins, also when it is not kept: the member is missing then.
            if (member && member_value)
                members[key] = std::move(*member_value);
            else if (member)
                members.erase(key);
            return true;
        });
        if (read && keep)
            kept = std::move(members);
        return read;
    }

    bool array(JsonShape const* shape, std::size_t depth, std::optional<Json>& kept)
    {
        if (depth >= REPLY_DEPTH_LIMIT)
            return false;
        bool const keep = is(shape, JsonShape::Kind::Array);
        JsonShape const* element = keep ? &shape->members.front() : nullptr;
        Json elements = keep ? Json::array() : Json();
        bool const read = items(']', [&] {
            std::optional<Json> item;
            if (!value(element, depth + 1, item))
                return false;
            if (keep)
                elements.push_back(item ? std::move(*item) : Json());
            return true;
        });
        if (read && keep)
            kept = std::move(elements);
        return read;
    }

    bool text(JsonShape const* shape, std::optional<Json>& kept)
    {
        bool const keep = is(shape, JsonShape::Kind::Text);
        std::string read;
        bool whole = true;
        if (!string(keep ? &read : nullptr, keep ? shape->bound.characters : 0, whole))
            return false;
        if (keep && (whole || shape->bound.longer == TextBound::Longer::Cut))
            kept = Json(std::move(read));
        return true;
    }

    bool literal(std::string_view word, JsonShape const* shape, Json literal_value, std::optional<Json>& kept)
    {
        if (m_text.substr(m_at, word.size()) != word)
            return false;
        m_at += word.size();
        if (is(shape, JsonShape::Kind::Boolean) && literal_value.is_boolean())
            kept = std::move(literal_value);
        return true;
    }

    bool hex4(char32_t& code)
    {
        if (m_text.size() - m_at < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            char const c = m_text[m_at++];
            int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
            if (digit < 0)
                return false;
            code = code * 16 + static_cast<char32_t>(digit);
        }
        return true;
    }

    // The character of an escape after its backslash; a surrogate pair counts as one.
    bool escape(char32_t& code)
    {
        if (at_end())
            return false;
        switch (m_text[m_at++]) {
        case '"':
            code = '"';
            return true;
        case '\\':
            code = '\\';
            return true;
        case '/':
            code = '/';
            return true;
        case 'b':
            code = '\b';
            return true;
        case 'f':
            code = '\f';
            return true;
        case 'n':
            code = '\n';
            return true;
        case 'r':
            code = '\r';
            return true;
        case 't':
            code = '\t';
            return true;
        case 'u':
            break;
        default:
            return false;
        }
        if (!hex4(code) || (code >= 0xDC00 && code <= 0xDFFF))
            return false;
        if (code < 0xD800 || code > 0xDBFF)
            return true;
        char32_t low = 0;
        if (m_text.substr(m_at, 2) != "\\u")
            return false;
        m_at += 2;
        if (!hex4(low) || low < 0xDC00 || low > 0xDFFF)
            return false;
        code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
        return true;
    }

    // Reads a string; `out`, when given, receives its first `limit` characters, and `whole`
    // tells whether that was all of it.
    bool string(std::string* out, std::size_t limit, bool& whole)
    {
        ++m_at;
        std::size_t characters = 0;
        whole = true;
        while (true) {
            if (at_end())
                return false;
            auto const byte = static_cast<unsigned char>(m_text[m_at]);
            char32_t code = byte;
            if (byte == '"') {
                ++m_at;
                return true;
            }
            if (byte < 0x20)
                return false;
            if (byte == '\\') {
                ++m_at;
                if (!escape(code))
                    return false;
            } else if (byte < 0x80) {
                ++m_at;
            } else {
                auto const decoded = platform::decode_utf8_at(m_text, m_at);
                if (decoded.code == platform::REPLACEMENT_CHARACTER && decoded.length == 1)
                    return false;
                code = decoded.code;
                m_at += decoded.length;
            }
            if (out) {
                if (characters < limit)
                    platform::append_utf8(*out, code);
                else
                    whole = false;
            }
            ++characters;
        }
    }

    bool digits()
    {
        auto const start = m_at;
        while (!at_end() && peek() >= '0' && peek() <= '9')
            ++m_at;
        return m_at > start;
    }

    bool number(JsonShape const* shape, std::optional<Json>& kept)
    {
        auto const start = m_at;
        if (peek() == '-')
            ++m_at;
        if (peek() == '0')
            ++m_at;
        else if (!(peek() >= '1' && peek() <= '9') || !digits())
            return false;
        bool integer = true;
        if (peek() == '.') {
            ++m_at;
            integer = false;
            if (!digits())
                return false;
        }
        if (peek() == 'e' || peek() == 'E') {
            ++m_at;
            integer = false;
            if (peek() == '+' || peek() == '-')
                ++m_at;
            if (!digits())
                return false;
        }
        auto const token = m_text.substr(start, m_at - start);
        if (is(shape, JsonShape::Kind::Number) && token.size() <= REPLY_NUMBER_CHARACTERS)
            kept = converted(token, integer);
        return true;
    }

    // The number as the JSON library would hold it: an integer that fits as unsigned or, when
    // negative, as signed; anything else as a double, which must be finite.
    static std::optional<Json> converted(std::string_view token, bool integer)
    {
        auto const* first = token.data();
        auto const* last = token.data() + token.size();
        if (integer && token.front() == '-') {
            std::int64_t signed_value = 0;
            if (auto [end, error] = std::from_chars(first, last, signed_value); error == std::errc() && end == last)
                return Json(signed_value);
        } else if (integer) {
            std::uint64_t unsigned_value = 0;
            if (auto [end, error] = std::from_chars(first, last, unsigned_value); error == std::errc() && end == last)
                return Json(unsigned_value);
        }
        double real = 0;
        auto const [end, error] = std::from_chars(first, last, real);
        if (error != std::errc() || end != last || !std::isfinite(real))
            return std::nullopt;
        return Json(real);
    }
};

} // namespace

std::optional<nlohmann::json> read_shaped_json(std::string_view text, JsonShape const& shape)
{
    return ShapedReader(text).document(shape);
}

} // namespace net
