/*
 * Reads the service's description of the cloud copy into a `Remote` and writes it back as JSON.
 * Fields are gathered in optionals first, so that one that never came can be told from a zero.
 */
#include "cloud/remote.h"

#include "core/json_read.h"

#include <array>
#include <limits>

namespace cloud {

namespace {

core::json::Read<std::optional<std::int64_t>> read_updated(core::json::Value const& value)
{
    // Null is a successful read of no time, not an error; the outer result carries only real
    // failures.
    if (value.is_null())
        return std::optional<std::int64_t> {};
    auto read = core::json::read_i64(value);
    if (!read)
        return std::unexpected(read.error());
    return std::optional<std::int64_t> { *read };
}

} // namespace

std::expected<Remote, std::string> parse_remote(core::json::Value const& value)
{
    using namespace core::json;
    // An array needs all three values: [4, 900] is refused, though an object may leave `updated`
    // out.
    if (value.is_array() && value.as_array().size() != 3)
        return std::unexpected(invalid_length(value.as_array().size(), "struct Remote with 3 elements"));
    std::optional<std::uint64_t> revision, bytes;
    std::optional<std::int64_t> updated;
    std::array<Field, 3> const fields { {
        { "revision", [&](Value const& v) { return store(revision, read_u64(v)); } },
        { "bytes", [&](Value const& v) { return store(bytes, read_u64(v)); } },
        { "updated", [&](Value const& v) { return store(updated, read_updated(v)); } },
    } };
    if (auto error = read_fields(value, "struct Remote", fields))
        return std::unexpected(*error);
    if (!revision || !bytes)
        return std::unexpected(std::string(revision ? "missing field `bytes`" : "missing field `revision`"));
    return Remote { *revision, *bytes, updated };
}

nlohmann::ordered_json write_remote(Remote const& remote)
{
    // `updated` starts as null so that its key is there, and in third place, with or without a
    // time.
    nlohmann::ordered_json written { { "revision", remote.revision }, { "bytes", remote.bytes }, { "updated", nullptr } };
    if (remote.updated)
        written["updated"] = *remote.updated;
    return written;
}

} // namespace cloud
