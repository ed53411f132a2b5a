#pragma once

#include "core/json_read.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The data-folder caches of the web data (games, discover rows, profile): read strictly, written
// whole, and never a reason to fail a command.
namespace library {

// `now` minus `fetched` in signed seconds, held at the ends of the 64-bit range, so that a
// hostile `fetched` can neither wrap a stale entry into a fresh one nor the reverse.
[[nodiscard]] std::int64_t seconds_since(std::uint64_t now, std::int64_t fetched);

// `now` as a cache's signed `fetched` stamp.
[[nodiscard]] std::int64_t fetched_stamp(std::uint64_t now);

// The cache file's one JSON value; nothing when it is missing, unreadable, not UTF-8 or not
// exactly one JSON value.
[[nodiscard]] std::optional<core::json::Value> read_cache(std::string_view name);

// Reads a record that must be an object; a known field given twice or of the wrong kind refuses
// it. Unknown members are skipped and missing fields keep their defaults. True when it was read.
[[nodiscard]] bool read_object(core::json::Value const&, std::span<core::json::Field const>);

// Replaces the cache file whole (indented by two spaces). A failed write only costs a refetch
// next time, so it is not reported.
void write_cache(std::string_view name, nlohmann::ordered_json const&);

} // namespace library
