#include "session/live_session.h"

#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/records.h"
#include "core/state_files.h"

#include <filesystem>
#include <limits>

namespace session {

namespace {

using core::json::Read;
using core::json::Value;

template<class Integer> Read<Integer> read_unsigned(Value const& value, char const* kind)
{
    auto number = core::json::read_u64(value);
    if (!number)
        return std::unexpected(number.error());
    if (*number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
        return std::unexpected("invalid value: " + core::json::describe(value) + ", expected " + kind);
    return static_cast<Integer>(*number);
}

Read<std::int32_t> read_i32(Value const& value)
{
    auto number = core::json::read_i64(value);
    if (!number)
        return std::unexpected(number.error());
    if (*number < std::numeric_limits<std::int32_t>::min() || *number > std::numeric_limits<std::int32_t>::max())
        return std::unexpected("invalid value: " + core::json::describe(value) + ", expected i32");
    return static_cast<std::int32_t>(*number);
}

// An array of exactly `length` elements.
Read<core::json::Array const*> read_array(Value const& value, std::size_t length, char const* what)
{
    if (!value.is_array())
        return std::unexpected(core::json::invalid_type(value, what));
    if (value.as_array().size() != length)
        return std::unexpected(core::json::invalid_length(value.as_array().size(), what));
    return &value.as_array();
}

Read<platform::PowerScheme> read_scheme(Value const& value)
{
    auto parts = read_array(value, 4, "a GUID of 4 parts");
    if (!parts)
        return std::unexpected(parts.error());
    auto const& part = **parts;
    platform::PowerScheme scheme;
    auto data1 = read_unsigned<std::uint32_t>(part[0], "u32");
    auto data2 = read_unsigned<std::uint16_t>(part[1], "u16");
    auto data3 = read_unsigned<std::uint16_t>(part[2], "u16");
    auto bytes = read_array(part[3], 8, "an array of length 8");
    if (!data1)
        return std::unexpected(data1.error());
    if (!data2)
        return std::unexpected(data2.error());
    if (!data3)
        return std::unexpected(data3.error());
    if (!bytes)
        return std::unexpected(bytes.error());
    scheme.data1 = *data1;
    scheme.data2 = *data2;
    scheme.data3 = *data3;
    for (std::size_t i = 0; i < 8; ++i) {
        auto byte = read_unsigned<std::uint8_t>((**bytes)[i], "u8");
        if (!byte)
            return std::unexpected(byte.error());
        scheme.data4[i] = *byte;
    }
    return scheme;
}

Read<perf::ColourState> read_colour(Value const& value)
{
    auto parts = read_array(value, 2, "a tuple of size 2");
    if (!parts)
        return std::unexpected(parts.error());
    auto saturation = read_i32((**parts)[0]);
    if (!saturation)
        return std::unexpected(saturation.error());
    auto contrast = core::json::read_nullable((**parts)[1], read_i32);
    if (!contrast)
        return std::unexpected(contrast.error());
    return perf::ColourState { *saturation, *contrast };
}

Read<platform::OutputMode> read_output_mode(Value const& value)
{
    platform::OutputMode mode;
    using core::json::store;
    core::json::Field const fields[] = {
        { "output", [&](Value const& v) { return store(mode.output, core::json::read_string(v)); } },
        { "width", [&](Value const& v) { return store(mode.width, core::json::read_u32(v)); } },
        { "height", [&](Value const& v) { return store(mode.height, core::json::read_u32(v)); } },
        { "millihertz", [&](Value const& v) { return store(mode.millihertz, core::json::read_u32(v)); } },
        { "interlaced", [&](Value const& v) { return store(mode.interlaced, core::json::read_bool(v)); } },
    };
    if (auto error = core::json::read_record(value, "struct OutputMode", fields))
        return std::unexpected(std::move(*error));
    return mode;
}

nlohmann::ordered_json output_mode_json(platform::OutputMode const& mode)
{
    nlohmann::ordered_json object;
    object["output"] = mode.output;
    object["width"] = mode.width;
    object["height"] = mode.height;
    object["millihertz"] = mode.millihertz;
    object["interlaced"] = mode.interlaced;
    return object;
}

nlohmann::ordered_json scheme_json(platform::PowerScheme const& scheme)
{
    auto bytes = nlohmann::ordered_json::array();
    for (auto byte : scheme.data4)
        bytes.push_back(byte);
    return nlohmann::ordered_json::array({ scheme.data1, scheme.data2, scheme.data3, bytes });
}

nlohmann::ordered_json colour_json(perf::ColourState const& colour)
{
    nlohmann::ordered_json contrast = nullptr;
    if (colour.contrast)
        contrast = *colour.contrast;
    return nlohmann::ordered_json::array({ colour.saturation, contrast });
}

std::filesystem::path record_path()
{
    return core::data_dir() / LIVE_SESSION_FILE;
}

} // namespace

std::string serialize_live_session(Live const& live)
{
    nlohmann::ordered_json record;
    record["powerPrev"] = nullptr;
    if (live.powerPrev)
        record["powerPrev"] = scheme_json(*live.powerPrev);
    record["resolution"] = live.resolution;
    record["colourPrev"] = nullptr;
    if (live.colourPrev)
        record["colourPrev"] = colour_json(*live.colourPrev);
    if (!live.displayPrev.empty()) {
        auto modes = nlohmann::ordered_json::array();
        for (auto const& mode : live.displayPrev)
            modes.push_back(output_mode_json(mode));
        record["displayPrev"] = std::move(modes);
    }
    return core::indented(record);
}

std::expected<Live, std::string> parse_live_session(std::string_view bytes)
{
    auto value = core::json::parse_strict(bytes);
    if (!value)
        return std::unexpected(value.error());
    Live live;
    using core::json::store;
    core::json::Field const fields[] = {
        { "powerPrev",
            [&](Value const& v) { return store(live.powerPrev, core::json::read_nullable(v, read_scheme)); } },
        { "resolution", [&](Value const& v) { return store(live.resolution, core::json::read_bool(v)); } },
        { "colourPrev",
            [&](Value const& v) { return store(live.colourPrev, core::json::read_nullable(v, read_colour)); } },
        { "displayPrev", [&](Value const& v) { return store(live.displayPrev, core::json::read_list(v, read_output_mode)); } },
    };
    if (auto error = core::json::read_record(*value, "struct Live", fields))
        return std::unexpected(std::move(*error));
    return live;
}

Live read_live_session()
{
    // A record that cannot be read has nothing left to put back; its restore only deletes it.
    auto bytes = core::read_file(record_path());
    if (!bytes)
        return {};
    auto live = parse_live_session(*bytes);
    return live ? *live : Live {};
}

bool live_session_recorded()
{
    std::error_code error;
    return std::filesystem::exists(record_path(), error);
}

std::expected<void, std::string> write_live_session(Live const& live)
{
    // No check of the file it replaces: a record left behind was adopted or put back before a
    // new session starts, so nothing in it is still wanted.
    return core::write_data_file(LIVE_SESSION_FILE, serialize_live_session(live), {});
}

void remove_live_session()
{
    std::error_code ignored;
    std::filesystem::remove(record_path(), ignored);
}

} // namespace session
