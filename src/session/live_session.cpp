/*
 * Keeps on disk, as JSON, what a game session found before it changed things, so that it can be
 * put back later. Writing turns a `Live` into text and replaces the whole file; reading parses the
 * text through small readers, each of which checks one shape and passes its first error up. The
 * writers and readers must agree on key names and array order, so change them in pairs. One record
 * rule, which accepts exactly what the parser accepts, is used for reading, replacing and keeping
 * a damaged copy.
 */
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

// Reads a number and refuses one too large for `Integer` before narrowing it. Without the check
// 70000 would become 4464 in 16 bits and be put back as a wrong setting. `kind` is only the type's
// name for the error text.
template<class Integer> Read<Integer> read_unsigned(Value const& value, char const* kind)
{
    auto number = core::json::read_u64(value);
    if (!number)
        return std::unexpected(number.error());
    if (*number > static_cast<std::uint64_t>(std::numeric_limits<Integer>::max()))
        return std::unexpected("invalid value: " + core::json::describe(value) + ", expected " + kind);
    return static_cast<Integer>(*number);
}

// The signed counterpart, checked at both ends of the range; it reads the saturation and the
// contrast, which may be negative.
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

// Reads the nested form that scheme_json writes: [data1, data2, data3, [eight bytes]]. Any part of
// the wrong size or type refuses the whole scheme, so no half-read one is returned.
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
    // The parts are checked in their order in the array, so when several are bad the error tells
    // of the first.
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
    // The index stays in range because read_array has already insisted on exactly eight elements.
    for (std::size_t i = 0; i < 8; ++i) {
        auto byte = read_unsigned<std::uint8_t>((**bytes)[i], "u8");
        if (!byte)
            return std::unexpected(byte.error());
        scheme.data4[i] = *byte;
    }
    return scheme;
}

// Checks each level against 16 bits but not how many there are: an empty list passes here, and
// read_ramp, which sees all three channels, refuses it.
Read<std::vector<std::uint16_t>> read_levels(Value const& value)
{
    auto numbers = core::json::read_u64_list(value);
    if (!numbers)
        return std::unexpected(numbers.error());
    std::vector<std::uint16_t> levels;
    for (auto number : *numbers) {
        if (number > 0xFFFF)
            return std::unexpected("invalid value: integer `" + std::to_string(number) + "`, expected u16");
        levels.push_back(static_cast<std::uint16_t>(number));
    }
    return levels;
}

// The nine entries are carried as unsigned 64-bit integers, exactly as stored, with no scaling or
// rounding on the way.
Read<platform::ColourMatrix> read_matrix(Value const& value)
{
    auto entries = read_array(value, 9, "a matrix of 9 entries");
    if (!entries)
        return std::unexpected(entries.error());
    platform::ColourMatrix matrix;
    for (std::size_t i = 0; i < 9; ++i) {
        auto entry = core::json::read_u64((**entries)[i]);
        if (!entry)
            return std::unexpected(entry.error());
        matrix.entries[i] = *entry;
    }
    return matrix;
}

Read<platform::GammaRamp> read_ramp(Value const& value)
{
    // The field readers below write straight into this object, so it may be partly filled when one
    // fails; it is returned only after every check has passed.
    platform::GammaRamp ramp;
    using core::json::store;
    core::json::Field const fields[] = {
        { "red", [&](Value const& v) { return store(ramp.red, read_levels(v)); }, true },
        { "green", [&](Value const& v) { return store(ramp.green, read_levels(v)); }, true },
        { "blue", [&](Value const& v) { return store(ramp.blue, read_levels(v)); }, true },
    };
    if (auto error = core::json::read_fields(value, "struct GammaRamp", fields))
        return std::unexpected(std::move(*error));
    // Written whole, it must fit the ramp it was read from: three channels of one length.
    if (ramp.red.empty() || ramp.green.size() != ramp.red.size() || ramp.blue.size() != ramp.red.size())
        return std::unexpected(std::string("invalid value: a gamma ramp's channels differ in length"));
    return ramp;
}

// The matrix and the ramp may each be null, for an output that had none recorded, but their keys
// must be there. A missing key is an error rather than a silent null.
Read<platform::OutputColours> read_output(Value const& value)
{
    platform::OutputColours output;
    using core::json::store;
    // Without its name the output cannot be found again to be put back.
    core::json::Field const fields[] = {
        { "name", [&](Value const& v) { return store(output.name, core::json::read_string(v)); }, true },
        { "matrix", [&](Value const& v) { return store(output.matrix, core::json::read_nullable(v, read_matrix)); }, true },
        { "ramp", [&](Value const& v) { return store(output.ramp, core::json::read_nullable(v, read_ramp)); }, true },
    };
    if (auto error = core::json::read_fields(value, "struct OutputColours", fields))
        return std::unexpected(std::move(*error));
    return output;
}

// The display server's outputs as they were: {"outputs": [{"name", "matrix", "ramp"}, ...]}.
Read<perf::ColourState> read_output_colours(Value const& value)
{
    std::vector<platform::OutputColours> outputs;
    // Returns an error text, or nothing on success. One bad element refuses the whole list, even
    // though the outputs before it were already added.
    auto read_outputs = [&](Value const& list) -> std::optional<std::string> {
        if (!list.is_array())
            return core::json::invalid_type(list, "a sequence");
        for (auto const& element : list.as_array()) {
            auto output = read_output(element);
            if (!output)
                return output.error();
            outputs.push_back(std::move(*output));
        }
        return std::nullopt;
    };
    core::json::Field const fields[] = { { "outputs", read_outputs, true } };
    if (auto error = core::json::read_fields(value, "struct OutputColourState", fields))
        return std::unexpected(std::move(*error));
    // The saturation of 0 only fills the field. The presence of `outputs`, even of an empty list,
    // marks this form, and colour_json looks at it first.
    return perf::ColourState { 0, std::nullopt, std::move(outputs) };
}

// The vendor library's [saturation, contrast or null], or the display server's outputs.
Read<perf::ColourState> read_colour(Value const& value)
{
    // The JSON type tells the two forms apart: an object holds outputs, while anything else must
    // be a pair such as [50, null].
    if (value.is_object())
        return read_output_colours(value);
    auto parts = read_array(value, 2, "a tuple of size 2");
    if (!parts)
        return std::unexpected(parts.error());
    auto saturation = read_i32((**parts)[0]);
    if (!saturation)
        return std::unexpected(saturation.error());
    auto contrast = core::json::read_nullable((**parts)[1], read_i32);
    if (!contrast)
        return std::unexpected(contrast.error());
    return perf::ColourState { *saturation, *contrast, std::nullopt };
}

// All five fields are required, because a mode with a part missing could not be told from one that
// really has a zero there. The rate is a whole number of thousandths of a hertz, so 59.94 Hz is
// 59940.
Read<platform::OutputMode> read_output_mode(Value const& value)
{
    platform::OutputMode mode;
    using core::json::store;
    core::json::Field const fields[] = {
        { "output", [&](Value const& v) { return store(mode.output, core::json::read_string(v)); }, true },
        { "width", [&](Value const& v) { return store(mode.width, core::json::read_u32(v)); }, true },
        { "height", [&](Value const& v) { return store(mode.height, core::json::read_u32(v)); }, true },
        { "millihertz", [&](Value const& v) { return store(mode.millihertz, core::json::read_u32(v)); }, true },
        { "interlaced", [&](Value const& v) { return store(mode.interlaced, core::json::read_bool(v)); }, true },
    };
    if (auto error = core::json::read_fields(value, "struct OutputMode", fields))
        return std::unexpected(std::move(*error));
    return mode;
}

// Both the name and the process id must be present; an entry lacking either makes the whole
// session record unreadable.
Read<ClosedApp> read_closed_app(Value const& value)
{
    ClosedApp app;
    using core::json::store;
    core::json::Field const fields[] = {
        { "name", [&](Value const& v) { return store(app.name, core::json::read_string(v)); }, true },
        { "pid", [&](Value const& v) { return store(app.pid, core::json::read_u32(v)); }, true },
    };
    if (auto error = core::json::read_fields(value, "struct ClosedApp", fields))
        return std::unexpected(std::move(*error));
    return app;
}

// The keys must stay those that read_output_mode requires, or records written here would be
// refused when read back.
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
    // Each byte becomes a JSON number from 0 to 255, which is what read_scheme expects, not a
    // character of a string.
    for (auto byte : scheme.data4)
        bytes.push_back(byte);
    return nlohmann::ordered_json::array({ scheme.data1, scheme.data2, scheme.data3, bytes });
}

nlohmann::ordered_json output_json(platform::OutputColours const& output)
{
    nlohmann::ordered_json json;
    json["name"] = output.name;
    // Null is written first and replaced when there is a value, so the key is always present, as
    // read_output demands. The ramp below works the same way.
    json["matrix"] = nullptr;
    if (output.matrix)
        json["matrix"] = output.matrix->entries;
    json["ramp"] = nullptr;
    if (output.ramp)
        json["ramp"] = { { "red", output.ramp->red }, { "green", output.ramp->green }, { "blue", output.ramp->blue } };
    return json;
}

// Writes the form that read_colour will recognise: an object when outputs are held, else the pair
// of saturation and contrast. With outputs present, the other two values are not written.
nlohmann::ordered_json colour_json(perf::ColourState const& colour)
{
    if (colour.outputs) {
        auto outputs = nlohmann::ordered_json::array();
        for (auto const& output : *colour.outputs)
            outputs.push_back(output_json(output));
        // The JSON library takes a braced list of pairs that start with a string as an object, so
        // this is {"outputs": [...]} and not a nested array.
        return { { "outputs", std::move(outputs) } };
    }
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

// The power scheme and colours are written as null when absent, since the parser requires their
// keys. Display modes and closed programs are left out when empty, and a record without them reads
// back as empty lists.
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
    if (!live.closedApps.empty()) {
        auto apps = nlohmann::ordered_json::array();
        for (auto const& app : live.closedApps)
            apps.push_back({ { "name", app.name }, { "pid", app.pid } });
        record["closedApps"] = std::move(apps);
    }
    return core::indented(record);
}

// Gives either a complete `Live` or an error text. Unlike the other three fields, the last two are
// not marked as required.
std::expected<Live, std::string> parse_live_session(std::string_view bytes)
{
    auto value = core::json::parse_strict(bytes);
    if (!value)
        return std::unexpected(value.error());
    Live live;
    using core::json::store;
    // What the record must hold to be put back: one that lacks it would be read as nothing changed,
    // and the display left as the session made it. (Records of earlier versions have no modes.)
    core::json::Field const fields[] = {
        { "powerPrev", [&](Value const& v) { return store(live.powerPrev, core::json::read_nullable(v, read_scheme)); },
            true },
        { "resolution", [&](Value const& v) { return store(live.resolution, core::json::read_bool(v)); }, true },
        { "colourPrev",
            [&](Value const& v) { return store(live.colourPrev, core::json::read_nullable(v, read_colour)); }, true },
        { "displayPrev",
            [&](Value const& v) { return store(live.displayPrev, core::json::read_list(v, read_output_mode)); } },
        { "closedApps",
            [&](Value const& v) { return store(live.closedApps, core::json::read_list(v, read_closed_app)); } },
    };
    if (auto error = core::json::read_fields(*value, "struct Live", fields))
        return std::unexpected(std::move(*error));
    return live;
}

// The rule's check is a full parse, so a file that is sound JSON but has a wrong field counts as
// damaged too. The object is static, so the reference stays valid for callers that keep it.
core::RecordRule const& live_session_record()
{
    static core::RecordRule const rule { "The game session's record", core::MAX_STATE_FILE_BYTES,
        [](std::string_view bytes) { return parse_live_session(bytes).has_value(); } };
    return rule;
}

Live read_live_session()
{
    // A record that cannot be read has nothing left to put back; its restore only deletes it,
    // after keeping it beside itself.
    auto bytes = core::read_record_file(core::data_file(LIVE_SESSION_FILE), live_session_record());
    // A failed read and a read that brought no bytes both give an empty `Live`. A caller that must
    // know whether a record is there asks live_session_recorded instead.
    if (!bytes || !*bytes)
        return {};
    auto live = parse_live_session(**bytes);
    return live ? *live : Live {};
}

// Tells only that the file exists, not that it can be parsed, so a damaged record still counts.
// The error code keeps a failed lookup from throwing; it then answers false.
bool live_session_recorded()
{
    std::error_code error;
    return std::filesystem::exists(record_path(), error);
}

// Replaces the whole record and merges nothing, so `live` must hold everything still to be put
// back. A failure is returned as its reason.
std::expected<void, std::string> write_live_session(Live const& live)
{
    return core::replace_file(core::data_file(LIVE_SESSION_FILE), serialize_live_session(live), live_session_record());
}

// The copy has to come before the removal, for afterwards there is nothing left to keep. Both
// results are dropped, so a caller is not told when the record could not be removed.
void remove_live_session()
{
    // What a damaged record held (the power scheme and colours to put back) is kept for the user;
    // when it cannot be kept the record is removed all the same, or it would be put back forever.
    auto const record = core::data_file(LIVE_SESSION_FILE);
    (void)core::keep_copy_if_unreadable(record, live_session_record());
    (void)platform::remove_file(record);
}

} // namespace session
