#pragma once

#include "core/json_value.h"
#include "core/state_files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

// The three records the user sets up outside the mod store, with the files that hold them.
// Field names are those of the files and the front end.
namespace core {

struct Resolution {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool operator==(Resolution const&) const = default;
};

struct Settings {
    std::string accent = "#8B5CF6";
    std::vector<std::uint64_t> favourites;
    bool handlerWanted = false;
    std::map<std::string, std::string> protocolBackup;
    bool operator==(Settings const&) const = default;
};

struct PotatoPrev {
    std::map<std::string, std::string> flags;
    bool smooth = false;
    std::optional<Resolution> resolution;
    bool operator==(PotatoPrev const&) const = default;
};

struct Perf {
    std::map<std::string, std::string> flags; // std::map keeps them sorted by name in byte order
    std::string preset;
    std::optional<std::uint32_t> fpsCap;
    std::optional<std::uint32_t> fpsOriginal;
    // The client's own cap item exactly as its settings file held it before the first cap ("-1",
    // "" and " 60 " included), put back as it was; records of earlier versions have only
    // `fpsOriginal`, which is the same value when it reads as a number.
    std::optional<std::string> fpsOriginalText;
    std::string priority;
    bool powerBoost = false;
    std::vector<std::string> closeApps;
    std::optional<Resolution> resolution;
    std::string colour;
    bool potato = false;
    std::optional<PotatoPrev> potatoPrev;
    std::string flagsOwner;
    bool operator==(Perf const&) const = default;
};

// A crosshair is kept as the front end sent it; nlohmann's plain json orders object members by
// name, which is the order in which the files hold them.
struct Saved {
    std::string name;
    nlohmann::json crosshair;
    bool operator==(Saved const&) const = default;
};

struct Overlay {
    bool enabled = false;
    nlohmann::json crosshair;
    std::vector<Saved> saved;
    std::string hotkey = "Ctrl+Shift+B";
    std::string notes;
    bool operator==(Overlay const&) const = default;
};

inline constexpr char const* SETTINGS_FILE = "settings.json";
inline constexpr char const* PERF_FILE = "perf.json";
inline constexpr char const* OVERLAY_FILE = "overlay.json";

[[nodiscard]] Settings default_settings();
[[nodiscard]] Overlay default_overlay();

// Strict readers, the same for every source (files, cloud copies, command arguments): an object
// or an array of the field values in field order; any breach refuses the whole record with a
// message such as "invalid type: null, expected a string".
[[nodiscard]] std::expected<Settings, std::string> read_settings(json::Value const&);
[[nodiscard]] std::expected<Perf, std::string> read_perf(json::Value const&);
[[nodiscard]] std::expected<PotatoPrev, std::string> read_potato_prev(json::Value const&);
[[nodiscard]] std::expected<Overlay, std::string> read_overlay(json::Value const&);
[[nodiscard]] std::expected<Saved, std::string> read_saved(json::Value const&);

// A cloud manifest's "overlay" member, and the saved crosshairs within it.
[[nodiscard]] std::expected<Overlay, std::string> parse_manifest_overlay(json::Value const&);
[[nodiscard]] std::expected<std::vector<Saved>, std::string> parse_manifest_saved_crosshairs(json::Value const&);

// What the loaders below take, for their savers and for whatever else writes these files.
[[nodiscard]] RecordRule const& settings_record();
[[nodiscard]] RecordRule const& perf_record();
[[nodiscard]] RecordRule const& overlay_record();

// The loaders never fail: a missing, unreadable or malformed file gives the whole default record.
[[nodiscard]] Settings load_settings();
[[nodiscard]] Perf load_perf();
[[nodiscard]] Overlay load_overlay();

// The records as JSON with their keys in the files' fixed order.
[[nodiscard]] nlohmann::ordered_json settings_json(Settings const&);
[[nodiscard]] nlohmann::ordered_json perf_json(Perf const&);
[[nodiscard]] nlohmann::ordered_json overlay_json(Overlay const&);

// The file form: indented by two spaces, no trailing line break.
[[nodiscard]] std::string serialize_settings(Settings const&);
[[nodiscard]] std::string serialize_perf(Perf const&);
[[nodiscard]] std::string serialize_overlay(Overlay const&);
// The reply form: no white space at all.
[[nodiscard]] std::string serialize_overlay_compact(Overlay const&);
// Members written into an object that the caller is building.
void serialize_favourites_compact(nlohmann::ordered_json& object, std::vector<std::uint64_t> const& favourites);
void serialize_flags_compact(nlohmann::ordered_json& object, std::map<std::string, std::string> const& flags);

[[nodiscard]] std::string indented(nlohmann::ordered_json const&);

// An object of `members` in their order, each value made by `to_json` (taken as it is without
// one). Their keys must be unique already (a map's are): appending skips the ordered map's search
// for each key, which would make an object of thousands of members quadratic to build.
template <class Members, class ToJson = std::identity>
[[nodiscard]] nlohmann::ordered_json object_of_unique(Members const& members, ToJson const& to_json = {})
{
    auto object = nlohmann::ordered_json::object();
    auto& list = object.get_ref<nlohmann::ordered_json::object_t&>();
    list.reserve(std::size(members));
    for (auto const& [key, value] : members)
        list.emplace_back(key, to_json(value));
    return object;
}

// An object of the first of `members` laid out as `indented` lays it out, as many as fit in
// `max_bytes` (all of them when they do): a cache that outgrows what its reader takes loses what
// comes last. Keys are unique.
[[nodiscard]] std::string indented_within(
    std::span<std::pair<std::string, nlohmann::ordered_json> const> members, std::size_t max_bytes);
[[nodiscard]] std::string compact(nlohmann::ordered_json const&);

// Atomic writes of the three files (`write_record`): a record too large to load again is refused,
// and a file in its place that did not load is kept beside it first.
[[nodiscard]] std::expected<void, std::string> save_settings(Settings const&);
[[nodiscard]] std::expected<void, std::string> save_perf(Perf const&);
[[nodiscard]] std::expected<void, std::string> save_overlay(Overlay const&);

} // namespace core
