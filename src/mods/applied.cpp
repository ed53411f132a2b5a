/*
 * Turns the ledger of replaced client files into JSON text and back. Bytes pass through a strict
 * parse, then a check of the top object, then one of each entry under "files"; the first error
 * ends the read, so a partly read ledger is never returned. The record rule runs this same parser
 * as its test, and the member names read here must match those the serializer writes.
 */
#include "mods/applied.h"

#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/records.h"
#include "core/state_files.h"

#include <array>

namespace mods {

namespace {

using core::json::Read;
using core::json::Value;

Read<AppliedFile> read_entry(Value const& value)
{
    if (!value.is_object())
        return std::unexpected(core::json::invalid_type(value, "struct AppliedFile"));
    using core::json::store;
    AppliedFile entry;
    // Each reader writes straight into `entry` through a reference, so `entry` may hold some
    // members when a later one fails; it is returned only after read_fields reports no error.
    std::array<core::json::Field, 3> const fields { {
        { "modId", [&](Value const& v) { return store(entry.modId, core::json::read_string(v)); }, true },
        { "stamp", [&](Value const& v) { return store(entry.stamp, core::json::read_string(v)); }, true },
        { "hadOriginal", [&](Value const& v) { return store(entry.hadOriginal, core::json::read_bool(v)); }, true },
    } };
    if (auto error = core::json::read_fields(value, "struct AppliedFile", fields))
        return std::unexpected(*error);
    return entry;
}

Read<std::map<std::string, AppliedFile>> read_files(Value const& value)
{
    if (!value.is_object())
        return std::unexpected(core::json::invalid_type(value, "a map"));
    std::map<std::string, AppliedFile> files;
    for (auto const& member : value.as_object()) {
        auto entry = read_entry(member.value);
        if (!entry)
            return std::unexpected(entry.error());
        // emplace keeps the first entry and reports false for a repeated key, so a second
        // "a/b.png" fails the whole read instead of silently losing one of the two.
        if (!files.emplace(member.key, std::move(*entry)).second)
            return std::unexpected("duplicate path `" + member.key + "`");
    }
    return files;
}

} // namespace

std::expected<Applied, std::string> parse_applied(std::string_view bytes)
{
    auto value = core::json::parse_strict(bytes);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_object())
        return std::unexpected(core::json::invalid_type(*value, "struct Applied"));
    using core::json::store;
    Applied ledger;
    std::array<core::json::Field, 2> const fields { {
        { "version", [&](Value const& v) { return store(ledger.version, core::json::read_string(v)); }, true },
        { "files", [&](Value const& v) { return store(ledger.files, read_files(v)); }, true },
    } };
    if (auto error = core::json::read_fields(*value, "struct Applied", fields))
        return std::unexpected(std::move(*error));
    return ledger;
}

core::RecordRule const& applied_record()
{
    static core::RecordRule const rule { "The record of the Roblox files that mods replaced", MAX_APPLIED_BYTES,
        [](std::string_view bytes) { return parse_applied(bytes).has_value(); } };
    return rule;
}

std::expected<Applied, std::string> load_applied()
{
    // The result has two layers: an error is passed on, an empty optional means no ledger, and
    // bytes that are present must parse, even if there are none.
    auto bytes = core::read_record_file(core::data_file(APPLIED_FILE), applied_record());
    if (!bytes)
        return std::unexpected(bytes.error());
    // Only a ledger that is not there at all is the empty ledger.
    if (!*bytes)
        return Applied {};
    return parse_applied(**bytes);
}

Applied read_applied()
{
    // The error is dropped here, so a result saved back could wipe entries that merely couldn't be
    // read.
    return load_applied().value_or(Applied {});
}

std::string serialize_applied(Applied const& ledger)
{
    auto files = core::object_of_unique(ledger.files, [](auto const& entry) {
        nlohmann::ordered_json object = nlohmann::ordered_json::object();
        object["modId"] = entry.modId;
        object["stamp"] = entry.stamp;
        object["hadOriginal"] = entry.hadOriginal;
        return object;
    });
    // ordered_json keeps insertion order, so these assignments fix the order in the file.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["version"] = ledger.version;
    object["files"] = std::move(files);
    return core::indented(object);
}

} // namespace mods
