#pragma once

#include "core/record_rules.h"
#include "core/records.h"

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// "manifest.json" of a cloud copy: the part of the settings, performance and overlay records that
// travels between machines. Everything else of them (the URI handler, session options, the frame
// cap, potato mode, the flag file's owner) belongs to one machine and stays there.
namespace cloud {

inline constexpr char const* MANIFEST_ENTRY = "manifest.json";
inline constexpr std::uint32_t MANIFEST_SCHEMA = 1;

struct Manifest {
    std::uint32_t schema = MANIFEST_SCHEMA;
    std::string accent;
    std::vector<std::uint64_t> favourites;
    std::map<std::string, std::string> flags;
    std::string preset;
    core::Overlay overlay;
    bool operator==(Manifest const&) const = default;
};

// What travels of the three records.
[[nodiscard]] Manifest manifest_of(core::Settings const&, core::Perf const&, core::Overlay const&);

// The first value of the manifest that breaks the records' rules, in the order a load tests them:
// accent, favourites, overlay, flags. The schema is not a value of the records and is not tested.
[[nodiscard]] std::optional<core::Breach> manifest_breach(Manifest const&);

// Compact JSON without any white space, keys in the order `schema`, `accent`, `favourites`,
// `flags`, `preset`, `overlay`.
[[nodiscard]] std::string serialize_manifest(Manifest const&);

// One JSON value: an object holding each of the six keys exactly once, in any order (other keys
// skipped), or an array of the six values in field order. Only the JSON kinds are checked here;
// which values a machine may take is the loader's business. Missing overlay fields take their
// defaults. Fails with the reader's message.
[[nodiscard]] std::expected<Manifest, std::string> parse_manifest(std::string_view bytes);

} // namespace cloud
