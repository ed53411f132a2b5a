/*
 * Converts between a setup's records and the JSON manifest of a cloud copy, and tests a manifest's
 * values against the record rules. Writing goes from the three records through a Manifest to
 * compact text; reading goes from text back to a Manifest, field by field. Parsing settles only
 * shape and types, so a caller must run the value rules on the result separately.
 */
#include "cloud/cloud_manifest.h"

#include "core/json_read.h"

#include <array>
#include <functional>

namespace cloud {

namespace {

using core::json::Value;

// The position of a key is the index `read_field` switches on and its place in the array form, so
// reordering this list means reordering the cases too.
constexpr std::array<std::string_view, 6> KEYS { "schema", "accent", "favourites", "flags", "preset", "overlay" };

std::optional<std::string> read_field(Manifest& manifest, std::size_t index, Value const& value)
{
    using core::json::store;
    switch (index) {
    case 0:
        return store(manifest.schema, core::json::read_u32(value));
    case 1:
        return store(manifest.accent, core::json::read_string(value));
    case 2:
        return store(manifest.favourites, core::json::read_u64_list(value));
    case 3:
        // Unlike the manifest itself, which may also come as an array, the flags must be an
        // object.
        if (!value.is_object())
            return core::json::invalid_type(value, "a map");
        return store(manifest.flags, core::json::read_string_map(value));
    case 4:
        return store(manifest.preset, core::json::read_string(value));
    default:
        if (!value.is_object())
            return core::json::invalid_type(value, "struct Overlay");
        return store(manifest.overlay, core::parse_manifest_overlay(value));
    }
}

} // namespace

Manifest manifest_of(core::Settings const& settings, core::Perf const& perf, core::Overlay const& overlay)
{
    // Filled by position. Of the perf record only flags and preset travel; the potato fields stay
    // behind.
    return { MANIFEST_SCHEMA, settings.accent, settings.favourites, perf.flags, perf.preset, overlay };
}

// The first broken rule wins, so the order of the tests decides which message is shown. Favourites
// are judged by their number alone.
std::optional<core::Breach> manifest_breach(Manifest const& manifest)
{
    if (auto breach = core::accent_breach(manifest.accent))
        return breach;
    if (auto breach = core::favourites_breach(manifest.favourites.size()))
        return breach;
    if (auto breach = core::overlay_breach(manifest.overlay))
        return breach;
    return core::flags_breach(manifest.flags);
}

std::string serialize_manifest(Manifest const& manifest)
{
    // An ordered object keeps the keys as inserted, so equal manifests serialize to equal bytes.
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["schema"] = manifest.schema;
    object["accent"] = manifest.accent;
    core::serialize_favourites_compact(object, manifest.favourites);
    core::serialize_flags_compact(object, manifest.flags);
    object["preset"] = manifest.preset;
    object["overlay"] = core::overlay_json(manifest.overlay);
    return core::compact(object);
}

std::expected<Manifest, std::string> parse_manifest(std::string_view bytes)
{
    auto value = core::json::parse_strict(bytes);
    if (!value)
        return std::unexpected(value.error());
    Manifest manifest;
    if (value->is_array()) {
        auto const& array = value->as_array();
        if (array.size() != KEYS.size())
            return std::unexpected(core::json::invalid_length(array.size(), "struct Manifest with 6 elements"));
        for (std::size_t i = 0; i < KEYS.size(); ++i) {
            if (auto error = read_field(manifest, i, array[i]))
                return std::unexpected(*error);
        }
        return manifest;
    }
    if (!value->is_object())
        return std::unexpected(core::json::invalid_type(*value, "struct Manifest"));
    std::array<bool, KEYS.size()> seen {};
    for (auto const& member : value->as_object()) {
        auto const known = std::ranges::find(KEYS, member.key);
        // Unknown keys are skipped, whereas the array form must have exactly six elements.
        if (known == KEYS.end())
            continue;
        auto const index = static_cast<std::size_t>(known - KEYS.begin());
        if (seen[index])
            return std::unexpected("duplicate field `" + member.key + "`");
        seen[index] = true;
        if (auto error = read_field(manifest, index, member.value))
            return std::unexpected(*error);
    }
    // Names the first gap in KEYS order: with only "preset" and "schema" given, the error names
    // `accent`.
    for (std::size_t i = 0; i < KEYS.size(); ++i) {
        if (!seen[i])
            return std::unexpected("missing field `" + std::string(KEYS[i]) + "`");
    }
    return manifest;
}

} // namespace cloud
