#pragma once

#include "core/json_read.h"
#include "core/state_files.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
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

// The rule of a cache file whose reader takes the one JSON value it holds when `takes` does.
[[nodiscard]] core::RecordRule cache_rule(std::string what, std::function<bool(core::json::Value const&)> takes);

// The cache file's one JSON value; nothing when it is missing, unreadable, larger than the rule
// allows, not UTF-8 or not exactly one JSON value.
[[nodiscard]] std::optional<core::json::Value> read_cache(std::string_view name, core::RecordRule const&);

// Reads a record that must be an object; a known field given twice or of the wrong kind refuses
// it. Unknown members are skipped and missing fields keep their defaults. True when it was read.
[[nodiscard]] bool read_object(core::json::Value const&, std::span<core::json::Field const>);

// Replaces the cache file whole (indented by two spaces) under the rule: a cache too large to be
// read again is not written. A failed or refused write only costs a refetch next time, so it is
// not reported.
void write_cache(std::string_view name, nlohmann::ordered_json const&, core::RecordRule const&);

} // namespace library
