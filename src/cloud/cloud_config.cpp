/*
 * Keeps the service address as a JSON record with one field and falls back to the built-in address
 * when the record yields none. Loading and the record's rule both go through read_endpoint, so
 * what counts as well formed and what can be loaded stay the same.
 */
#include "cloud/cloud_config.h"

#include "core/build_config.h"
#include "core/data_folder.h"
#include "core/json_read.h"
#include "core/records.h"
#include "core/state_files.h"

#include <array>

namespace cloud {

namespace {

// The `endpoint` of a well-formed record, or nothing for anything else.
std::optional<std::string> read_endpoint(std::string_view text)
{
    auto value = core::json::parse_strict(text);
    if (!value)
        return std::nullopt;
    std::optional<std::string> endpoint;
    std::array<core::json::Field, 1> const fields { core::json::Field { "endpoint",
        [&](core::json::Value const& v) { return core::json::store(endpoint, core::json::read_string(v)); } } };
    // A result from read_fields means an error, so the test is not inverted.
    if (core::json::read_fields(*value, "struct Config", fields))
        return std::nullopt;
    return endpoint;
}

} // namespace

core::RecordRule const& config_record()
{
    static core::RecordRule const rule { "The cloud address", core::MAX_STATE_FILE_BYTES,
        [](std::string_view bytes) { return read_endpoint(bytes).has_value(); } };
    return rule;
}

std::string load_cloud_config()
{
    return load_cloud_config(core::SERVICE_ORIGIN);
}

std::string load_cloud_config(std::string_view built_in_origin)
{
    // A missing or damaged file is no error: the built-in service is used instead.
    if (auto text = core::read_record_file(core::data_file(CONFIG_FILE), config_record()); text && *text) {
        // A record with an empty endpoint is well formed, yet names no service, so it leads to the
        // built-in address too.
        if (auto endpoint = read_endpoint(**text); endpoint && !endpoint->empty())
            return *endpoint;
    }
    std::string origin(built_in_origin);
    // Paths such as "/me" are appended as plain text, so a slash left here would double: "host//"
    // becomes "host". An origin of slashes alone ends up empty, which cloud_status reports as not
    // configured.
    while (origin.ends_with('/'))
        origin.pop_back();
    return origin;
}

std::string serialize_cloud_config(std::string_view endpoint)
{
    nlohmann::ordered_json record = nlohmann::ordered_json::object();
    record["endpoint"] = std::string(endpoint);
    return core::indented(record);
}

std::expected<void, std::string> save_cloud_config(std::string_view endpoint)
{
    return core::replace_file(core::data_file(CONFIG_FILE), serialize_cloud_config(endpoint), config_record());
}

} // namespace cloud
