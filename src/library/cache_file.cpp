/*
 * Cache files are checked and read through one rule object, and a file that fails any check simply
 * counts as no cache. The time helpers turn the clock's unsigned seconds into signed stamps and
 * ages without wrapping.
 */
#include "library/cache_file.h"

#include "core/data_folder.h"
#include "core/records.h"
#include "core/state_files.h"

#include <algorithm>
#include <limits>
#include <string>

namespace library {

std::int64_t seconds_since(std::uint64_t now, std::int64_t fetched)
{
    constexpr auto LARGEST = std::numeric_limits<std::int64_t>::max();
    auto const current = now > static_cast<std::uint64_t>(LARGEST) ? LARGEST : static_cast<std::int64_t>(now);
    std::int64_t age = 0;
    // `current` is never negative, so only a negative `fetched` can overflow: now 10 against the
    // smallest 64-bit value gives LARGEST, a very old entry.
    if (__builtin_sub_overflow(current, fetched, &age))
        return fetched < 0 ? LARGEST : std::numeric_limits<std::int64_t>::min();
    return age;
}

std::int64_t fetched_stamp(std::uint64_t now)
{
    // Clamped before the cast, which would otherwise turn a huge clock value negative.
    return static_cast<std::int64_t>(std::min<std::uint64_t>(now, std::numeric_limits<std::int64_t>::max()));
}

core::RecordRule cache_rule(std::string what, std::function<bool(core::json::Value const&)> takes)
{
    return core::RecordRule { std::move(what), core::MAX_STATE_FILE_BYTES, [takes = std::move(takes)](std::string_view bytes) {
                                 auto const value = core::json::parse_strict(bytes);
                                 return value && takes(*value);
                             } };
}

std::optional<core::json::Value> read_cache(std::string_view name, core::RecordRule const& rule)
{
    auto const bytes = core::read_record_file(core::data_file(name), rule);
    // Both layers of the result must hold something before the bytes are used.
    if (!bytes || !*bytes)
        return std::nullopt;
    auto value = core::json::parse_strict(**bytes);
    if (!value)
        return std::nullopt;
    return std::move(*value);
}

// read_fields yields a value when it refuses, hence the negation. Fields may already be stored by
// then, so a caller should drop its target on false.
bool read_object(core::json::Value const& value, std::span<core::json::Field const> fields)
{
    // The array form that the settings records accept is not a cache record.
    return value.is_object() && !core::json::read_fields(value, "a cache record", fields);
}

void write_cache(std::string_view name, nlohmann::ordered_json const& content, core::RecordRule const& rule)
{
    (void)core::replace_file(core::data_file(name), core::indented(content), rule);
}

} // namespace library
