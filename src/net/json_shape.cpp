#include "net/json_shape.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace net {

namespace {

// Builds the kept part of the document as nlohmann's parser hands over its events; everything
// outside the shape is counted and dropped.
class ShapedBuilder {
public:
    using Json = nlohmann::json;

    explicit ShapedBuilder(JsonShape const& shape)
        : m_shape(shape)
    { }

    bool null() { return scalar(Json(nullptr)); }
    bool boolean(bool value) { return scalar(Json(value)); }
    bool number_integer(Json::number_integer_t value) { return scalar(Json(value)); }
    bool number_unsigned(Json::number_unsigned_t value) { return scalar(Json(value)); }
    bool number_float(Json::number_float_t value, Json::string_t const&)
    {
        return std::isfinite(value) && scalar(Json(value));
    }
    bool string(Json::string_t& value) { return scalar(Json(std::move(value))); }
    bool binary(Json::binary_t&) { return false; }
    bool start_object(std::size_t) { return open(Json::object()); }
    bool start_array(std::size_t) { return open(Json::array()); }
    bool end_object() { return close(); }
    bool end_array() { return close(); }
    bool key(Json::string_t& key)
    {
        auto& frame = m_stack.back();
        if (!frame.shape)
            return true;
        auto const& members = frame.shape->members;
        auto const found = std::ranges::find(members, std::string_view(key), &JsonShape::key);
        frame.member = found == members.end() ? nullptr : &*found;
        frame.key = std::move(key);
        return true;
    }
    bool parse_error(std::size_t, std::string const&, nlohmann::detail::exception const&) { return false; }

    std::optional<Json>& root() { return m_root; }

private:
    struct Frame {
        Json* container; // null while a part outside the shape is skipped
        JsonShape const* shape;
        bool object;
        JsonShape const* member = nullptr; // the shape of the next member's value
        std::string key;
    };

    // The shape the next value takes, or null when it is not kept.
    JsonShape const* place() const
    {
        if (m_stack.empty())
            return &m_shape;
        auto const& frame = m_stack.back();
        if (!frame.container)
            return nullptr;
        return frame.object ? frame.member : frame.shape;
    }

    bool counted() { return ++m_values <= REPLY_VALUE_LIMIT; }

    Json* put(Json value)
    {
        if (m_stack.empty()) {
            m_root = std::move(value);
            return &*m_root;
        }
        auto& frame = m_stack.back();
        if (frame.object) {
            auto& slot = (*frame.container)[frame.key];
            slot = std::move(value);
            return &slot;
        }
        frame.container->push_back(std::move(value));
        return &frame.container->back();
    }

    bool scalar(Json value)
    {
        if (!counted())
            return false;
        if (place())
            put(std::move(value));
        return true;
    }

    bool open(Json container)
    {
        if (!counted() || m_stack.size() >= REPLY_DEPTH_LIMIT)
            return false;
        auto const* shape = place();
        bool const object = container.is_object();
        // A place without members keeps plain values only.
        if (!shape || shape->members.empty()) {
            m_stack.push_back({ nullptr, nullptr, object, nullptr, {} });
            return true;
        }
        m_stack.push_back({ put(std::move(container)), shape, object, nullptr, {} });
        return true;
    }

    bool close()
    {
        m_stack.pop_back();
        return true;
    }

    JsonShape const& m_shape;
    std::vector<Frame> m_stack;
    std::optional<Json> m_root;
    std::size_t m_values = 0;
};

} // namespace

std::optional<nlohmann::json> read_shaped_json(std::string_view text, JsonShape const& shape)
{
    // nlohmann skips a leading byte-order mark silently; a reply must not have one.
    if (text.starts_with("\xEF\xBB\xBF"))
        return std::nullopt;
    ShapedBuilder builder(shape);
    bool const read = nlohmann::json::sax_parse(text.begin(), text.end(), &builder, nlohmann::json::input_format_t::json, true);
    if (!read || !builder.root())
        return std::nullopt;
    return std::move(builder.root());
}

} // namespace net
