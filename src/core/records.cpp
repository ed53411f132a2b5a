/*
 * Turns the settings, performance and overlay records into JSON text and back, and loads and saves
 * their files. On a load, the bytes go through the strict parser to a Value, which a reader takes
 * apart with a table of keys and storing functions. On a save, a record becomes an ordered_json,
 * then text, and save_record asks about waiting changes before it replaces the file. One static
 * rule per record, built around the same reader, serves both directions.
 */
#include "core/records.h"

#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/state_files.h"
#include "core/unfinished_changes.h"

#include <algorithm>

namespace core {

using json::Field;
using json::Read;
using json::store;
using json::Value;

namespace {

Read<Resolution> read_resolution(Value const& value)
{
    // The first number is the width and the second the height, the order resolution_json writes.
    auto pair = json::read_u32_pair(value);
    if (!pair)
        return std::unexpected(pair.error());
    return Resolution { pair->first, pair->second };
}

Read<nlohmann::json> read_any(Value const& value)
{
    // Takes a value of any JSON kind. The conversion sorts members by name and keeps the last of a
    // repeated key, so a crosshair's own order is lost here.
    return json::to_nlohmann(value);
}

template<class Record> std::expected<Record, std::string> finish(Record record, std::optional<std::string> error)
{
    if (error)
        return std::unexpected(std::move(*error));
    return record;
}

template<class Record>
std::optional<Record> parse_record(std::string_view bytes, std::expected<Record, std::string> (*read)(Value const&))
{
    // The reason for a failure is dropped at both steps, as the callers ask only whether there is
    // a record.
    auto value = json::parse_strict(bytes);
    if (!value)
        return std::nullopt;
    auto record = read(*value);
    if (!record)
        return std::nullopt;
    return std::move(*record);
}

template<class Record>
RecordRule rule_of(char const* what, std::expected<Record, std::string> (*read)(Value const&))
{
    // The check runs the whole parse and read and throws the record away, so bytes pass it exactly
    // when load could read them. The lambda copies the function pointer, which stays valid for the
    // life of the program.
    return RecordRule { what, MAX_STATE_FILE_BYTES,
        [read](std::string_view bytes) { return parse_record(bytes, read).has_value(); } };
}

template<class Record>
Record load(char const* file_name, RecordRule const& rule, std::expected<Record, std::string> (*read)(Value const&),
    Record defaults)
{
    // A missing, oversized or damaged file reads as the defaults, whole; it stays on disk, and
    // the next save keeps it beside itself before replacing it.
    auto bytes = read_record_file(data_file(file_name), rule);
    // Two layers: the read may have failed, or have succeeded with no bytes to give.
    if (!bytes || !*bytes)
        return defaults;
    auto record = parse_record(**bytes, read);
    return record ? std::move(*record) : defaults;
}

// An unset resolution is written as null rather than left out, a set one as [1280, 720].
nlohmann::ordered_json resolution_json(std::optional<Resolution> const& resolution)
{
    if (!resolution)
        return nullptr;
    return nlohmann::ordered_json::array({ resolution->width, resolution->height });
}

nlohmann::ordered_json optional_json(std::optional<std::uint32_t> const& value)
{
    if (!value)
        return nullptr;
    return *value;
}

nlohmann::ordered_json flags_json(std::map<std::string, std::string> const& flags)
{
    return object_of_unique(flags);
}

} // namespace

Settings default_settings()
{
    return Settings {};
}

Overlay default_overlay()
{
    return Overlay {};
}

std::expected<Settings, std::string> read_settings(Value const& value)
{
    Settings record;
    // Each entry pairs a key with a function that stores the value in the record and returns an
    // error text or nothing. The lambdas capture by reference, so the table must not outlive the
    // record.
    Field const fields[] = {
        { "accent", [&](Value const& v) { return store(record.accent, json::read_string(v)); } },
        { "favourites", [&](Value const& v) { return store(record.favourites, json::read_u64_list(v)); } },
        { "handlerWanted", [&](Value const& v) { return store(record.handlerWanted, json::read_bool(v)); } },
        { "protocolBackup", [&](Value const& v) { return store(record.protocolBackup, json::read_string_map(v)); } },
    };
    return finish(std::move(record), json::read_fields(value, "struct Settings", fields));
}

std::expected<PotatoPrev, std::string> read_potato_prev(Value const& value)
{
    PotatoPrev record;
    Field const fields[] = {
        { "flags", [&](Value const& v) { return store(record.flags, json::read_string_map(v)); } },
        { "smooth", [&](Value const& v) { return store(record.smooth, json::read_bool(v)); } },
        { "resolution",
            [&](Value const& v) { return store(record.resolution, json::read_nullable(v, read_resolution)); } },
    };
    return finish(std::move(record), json::read_fields(value, "struct PotatoPrev", fields));
}

std::expected<Perf, std::string> read_perf(Value const& value)
{
    Perf record;
    Field const fields[] = {
        { "flags", [&](Value const& v) { return store(record.flags, json::read_string_map(v)); } },
        { "preset", [&](Value const& v) { return store(record.preset, json::read_string(v)); } },
        { "fpsCap", [&](Value const& v) { return store(record.fpsCap, json::read_nullable(v, json::read_u32)); } },
        { "fpsOriginal",
            [&](Value const& v) { return store(record.fpsOriginal, json::read_nullable(v, json::read_u32)); } },
        { "fpsOriginalText",
            [&](Value const& v) { return store(record.fpsOriginalText, json::read_nullable(v, json::read_string)); } },
        { "priority", [&](Value const& v) { return store(record.priority, json::read_string(v)); } },
        { "powerBoost", [&](Value const& v) { return store(record.powerBoost, json::read_bool(v)); } },
        { "closeApps", [&](Value const& v) { return store(record.closeApps, json::read_string_list(v)); } },
        { "resolution",
            [&](Value const& v) { return store(record.resolution, json::read_nullable(v, read_resolution)); } },
        { "colour", [&](Value const& v) { return store(record.colour, json::read_string(v)); } },
        { "potato", [&](Value const& v) { return store(record.potato, json::read_bool(v)); } },
        { "potatoPrev",
            [&](Value const& v) { return store(record.potatoPrev, json::read_nullable(v, read_potato_prev)); } },
        { "flagsOwner", [&](Value const& v) { return store(record.flagsOwner, json::read_string(v)); } },
    };
    return finish(std::move(record), json::read_fields(value, "struct Perf", fields));
}

std::expected<Saved, std::string> read_saved(Value const& value)
{
    Saved record;
    Field const fields[] = {
        { "name", [&](Value const& v) { return store(record.name, json::read_string(v)); } },
        { "crosshair", [&](Value const& v) { return store(record.crosshair, read_any(v)); } },
    };
    return finish(std::move(record), json::read_fields(value, "struct Saved", fields));
}

std::expected<Overlay, std::string> read_overlay(Value const& value)
{
    Overlay record;
    // Fills a separate list and hands it over only once every element has been read, so a bad
    // element leaves record.saved as it was. The first bad one ends the read with its own error.
    auto read_saved_list = [&](Value const& v) -> std::optional<std::string> {
        if (!v.is_array())
            return json::invalid_type(v, "a sequence");
        std::vector<Saved> list;
        for (auto const& element : v.as_array()) {
            auto saved = read_saved(element);
            if (!saved)
                return saved.error();
            list.push_back(std::move(*saved));
        }
        record.saved = std::move(list);
        return std::nullopt;
    };
    Field const fields[] = {
        { "enabled", [&](Value const& v) { return store(record.enabled, json::read_bool(v)); } },
        { "crosshair", [&](Value const& v) { return store(record.crosshair, read_any(v)); } },
        { "saved", read_saved_list },
        { "hotkey", [&](Value const& v) { return store(record.hotkey, json::read_string(v)); } },
        { "notes", [&](Value const& v) { return store(record.notes, json::read_string(v)); } },
    };
    return finish(std::move(record), json::read_fields(value, "struct Overlay", fields));
}

std::expected<Overlay, std::string> parse_manifest_overlay(Value const& value)
{
    return read_overlay(value);
}

std::expected<std::vector<Saved>, std::string> parse_manifest_saved_crosshairs(Value const& value)
{
    // The whole overlay has to read, so a wrong kind in another field, such as a number in
    // "notes", refuses the crosshairs as well.
    auto overlay = read_overlay(value);
    if (!overlay)
        return std::unexpected(overlay.error());
    return std::move(overlay->saved);
}

RecordRule const& settings_record()
{
    // Built once, at the first call, even if threads race for it; load_settings and save_settings
    // both go by this one object.
    static RecordRule const rule = rule_of("The settings", read_settings);
    return rule;
}

RecordRule const& perf_record()
{
    static RecordRule const rule = rule_of("The performance settings", read_perf);
    return rule;
}

RecordRule const& overlay_record()
{
    static RecordRule const rule = rule_of("The overlay settings", read_overlay);
    return rule;
}

Settings load_settings()
{
    return load(SETTINGS_FILE, settings_record(), read_settings, default_settings());
}

Perf load_perf()
{
    return load(PERF_FILE, perf_record(), read_perf, Perf {});
}

Overlay load_overlay()
{
    return load(OVERLAY_FILE, overlay_record(), read_overlay, default_overlay());
}

nlohmann::ordered_json settings_json(Settings const& settings)
{
    // ordered_json keeps members in the order they are added, so the order of these lines is the
    // order in the file.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["accent"] = settings.accent;
    // Called at this point so that "favourites" comes second, after "accent".
    serialize_favourites_compact(object, settings.favourites);
    object["handlerWanted"] = settings.handlerWanted;
    object["protocolBackup"] = flags_json(settings.protocolBackup);
    return object;
}

static nlohmann::ordered_json potato_prev_json(PotatoPrev const& previous)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["flags"] = flags_json(previous.flags);
    object["smooth"] = previous.smooth;
    object["resolution"] = resolution_json(previous.resolution);
    return object;
}

nlohmann::ordered_json perf_json(Perf const& perf)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["flags"] = flags_json(perf.flags);
    object["preset"] = perf.preset;
    object["fpsCap"] = optional_json(perf.fpsCap);
    object["fpsOriginal"] = optional_json(perf.fpsOriginal);
    // The explicit ordered_json gives both branches one type; nullptr then becomes a JSON null.
    object["fpsOriginalText"] = perf.fpsOriginalText ? nlohmann::ordered_json(*perf.fpsOriginalText) : nullptr;
    object["priority"] = perf.priority;
    object["powerBoost"] = perf.powerBoost;
    object["closeApps"] = perf.closeApps;
    object["resolution"] = resolution_json(perf.resolution);
    object["colour"] = perf.colour;
    object["potato"] = perf.potato;
    // Unlike the unset values above, which are written as null, an unset potatoPrev is left out
    // altogether.
    if (perf.potatoPrev)
        object["potatoPrev"] = potato_prev_json(*perf.potatoPrev);
    object["flagsOwner"] = perf.flagsOwner;
    return object;
}

nlohmann::ordered_json overlay_json(Overlay const& overlay)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["enabled"] = overlay.enabled;
    // A crosshair that came through read_any has its members sorted by name, and is written in
    // that order.
    object["crosshair"] = nlohmann::ordered_json(overlay.crosshair);
    auto saved = nlohmann::ordered_json::array();
    for (auto const& entry : overlay.saved) {
        nlohmann::ordered_json item = nlohmann::ordered_json::object();
        item["name"] = entry.name;
        item["crosshair"] = nlohmann::ordered_json(entry.crosshair);
        saved.push_back(std::move(item));
    }
    object["saved"] = std::move(saved);
    object["hotkey"] = overlay.hotkey;
    object["notes"] = overlay.notes;
    return object;
}

std::string indented(nlohmann::ordered_json const& value)
{
    // The replace handler writes a replacement character for bytes that aren't UTF-8, where the
    // default one would throw. Non-ASCII text stays as it is, since the third argument is false.
    return value.dump(2, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

static std::string indented_object(std::span<std::pair<std::string, nlohmann::ordered_json> const> members)
{
    return indented(object_of_unique(members));
}

// Returns the text of all members if it fits, else that of a leading run of them. The cut is found
// by adding up sizes, so the whole text isn't rebuilt for each member. When not even the first
// member fits, the object is written without members, whatever max_bytes is.
std::string indented_within(
    std::span<std::pair<std::string, nlohmann::ordered_json> const> members, std::size_t max_bytes)
{
    auto text = indented_object(members);
    if (text.size() <= max_bytes)
        return text;
    // What each member adds: its key line two spaces in, its value one level in (two more spaces
    // after every line break), and the ",\n" that parts it from the next; "{\n" and "\n}" around.
    std::size_t total = 2;
    // total starts at 2, though the braces and their line breaks take 4: the last member has no
    // ",\n" after it, yet the sum below counts one for it.
    std::size_t kept = 0;
    for (; kept < members.size(); ++kept) {
        auto const value = indented(members[kept].second);
        auto const breaks = static_cast<std::size_t>(std::count(value.begin(), value.end(), '\n'));
        // For "a": 1 this is 2 + 3 + 2 + 1 + 0 + 2 = 10, and 12 with the start of 2, the length of
        // an object holding just that member. compact gives the key with its quotes and escapes,
        // as it will be written.
        auto const bytes = 2 + compact(members[kept].first).size() + 2 + value.size() + 2 * breaks + 2;
        // A sum of exactly max_bytes still fits. The first member that doesn't ends the search,
        // even if a smaller one follows.
        if (total + bytes > max_bytes)
            break;
        total += bytes;
    }
    text = indented_object(members.first(kept));
    // Text that is not UTF-8 is written with replacement characters, which can make it longer.
    while (text.size() > max_bytes && kept > 0)
        text = indented_object(members.first(--kept));
    return text;
}

std::string compact(nlohmann::ordered_json const& value)
{
    // An indent of -1 puts everything on one line without spaces, as in {"a":1}.
    return value.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::string serialize_settings(Settings const& settings)
{
    return indented(settings_json(settings));
}

std::string serialize_perf(Perf const& perf)
{
    return indented(perf_json(perf));
}

std::string serialize_overlay(Overlay const& overlay)
{
    return indented(overlay_json(overlay));
}

std::string serialize_overlay_compact(Overlay const& overlay)
{
    return compact(overlay_json(overlay));
}

void serialize_favourites_compact(nlohmann::ordered_json& object, std::vector<std::uint64_t> const& favourites)
{
    // Sets this one member and leaves the others alone; an earlier value is replaced where it
    // stands. The target must be an object or null, as operator[] with a key throws on other
    // kinds.
    object["favourites"] = favourites;
}

void serialize_flags_compact(nlohmann::ordered_json& object, std::map<std::string, std::string> const& flags)
{
    object["flags"] = flags_json(flags);
}

namespace {

// A change kept unfinished may have taken the record away to put another in its place: one saved
// there meanwhile would be made from the defaults that the missing record reads as, and would
// stand in the change's way at every start after.
std::expected<void, std::string> save_record(
    char const* file, std::string_view what, std::string const& text, RecordRule const& rule)
{
    char const* const entries[] = { file };
    // Asked before the file is replaced. The text passed as what is a phrase such as "save your
    // settings", and a refusal goes back to the caller unchanged.
    if (auto waits = check_no_change_waits(what, entries); !waits)
        return waits;
    return replace_file(data_file(file), text, rule);
}

} // namespace

// Takes no record lock here: a caller that loads, changes and saves holds lock_record from the
// load until this returns.
std::expected<void, std::string> save_settings(Settings const& settings)
{
    return save_record(SETTINGS_FILE, "save your settings", serialize_settings(settings), settings_record());
}

std::expected<void, std::string> save_perf(Perf const& perf)
{
    return save_record(PERF_FILE, "save your performance settings", serialize_perf(perf), perf_record());
}

std::expected<void, std::string> save_overlay(Overlay const& overlay)
{
    return save_record(OVERLAY_FILE, "save your overlay settings", serialize_overlay(overlay), overlay_record());
}

} // namespace core
