/*
 * Finds the old handler file and draws one scheme's open command out of its JSON. The file is read
 * and parsed anew on each call, and every obstacle, from a failed read to a value of the wrong
 * type, ends in the same empty result.
 */
#include "client/registry_file.h"

#include "core/json_value.h"
#include "core/state_files.h"
#include "platform/ascii.h"
#include "platform/known_folders.h"

namespace client {

std::filesystem::path default_registry_file(platform::Environment const& environment)
{
    // A variable that is set but empty counts as unset.
    if (auto file = environment.get("VASK_REGISTRY_FILE"); file && !file->empty())
        return *file;
    auto config = platform::user_config_folder(environment).value_or(std::filesystem::path());
    return config / "vask" / "registry.json";
}

std::optional<std::string> registry_file_command(std::filesystem::path const& file, std::string_view scheme)
{
    auto bytes = core::read_record_file(
        platform::tree_path_of(file), core::RecordRule { "The earlier handler file", core::MAX_STATE_FILE_BYTES, {} });
    if (!bytes || !*bytes)
        return std::nullopt;
    auto document = core::json::parse_strict(**bytes);
    if (!document || !document->is_object())
        return std::nullopt;
    // Keys were kept as written, without regard to ASCII case.
    auto const wanted = "software\\classes\\" + platform::lower_ascii(scheme) + "\\shell\\open\\command";
    // Both sides are lowered before they are compared, so scheme "Roblox" finds
    // "Software\Classes\roblox\shell\open\command". A matching key without a usable text does not
    // end the search: a later key differing only in case can still answer.
    for (auto const& [key, values] : document->as_object()) {
        if (platform::lower_ascii(key) != wanted || !values.is_object())
            continue;
        auto const* value = values.find("");
        auto const* type = value && value->is_object() ? value->find("type") : nullptr;
        auto const* data = value && value->is_object() ? value->find("data") : nullptr;
        if (type && type->is_string() && (type->as_string() == "REG_SZ" || type->as_string() == "REG_EXPAND_SZ")
            && data && data->is_string())
            return data->as_string();
    }
    return std::nullopt;
}

} // namespace client
