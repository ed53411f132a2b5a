#include "cloud/undo_record.h"

#include "cloud/sync_steps.h"
#include "core/data_folder.h"
#include "core/json_value.h"
#include "core/state_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace cloud {

std::string undo_record_text(std::string_view folder_name)
{
    return nlohmann::json(std::string(folder_name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

// The backup folder's name the record holds: one JSON string of digits. Nothing else is one: the
// name is joined to a path, so nothing else may lead out of the folder.
std::optional<std::string> folder_name(std::string_view bytes)
{
    auto value = core::json::parse_strict(bytes);
    if (!value || !value->is_string())
        return std::nullopt;
    auto const& name = value->as_string();
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return name;
}

} // namespace

core::RecordRule const& undo_record_rule()
{
    static core::RecordRule const rule { "The record of the last cloud load", core::MAX_STATE_FILE_BYTES,
        [](std::string_view bytes) { return folder_name(bytes).has_value(); } };
    return rule;
}

std::optional<std::filesystem::path> read_undo_record()
{
    auto const bytes = core::read_record_file(core::data_file(UNDO_RECORD_FILE), undo_record_rule());
    auto const name = bytes && *bytes ? folder_name(**bytes) : std::nullopt;
    if (!name)
        return std::nullopt;
    auto folder = core::data_dir() / BACKUPS_FOLDER / *name;
    for (char const* item : SETUP_ITEMS) {
        std::error_code error;
        if (std::filesystem::exists(folder / item, error))
            return folder;
    }
    return std::nullopt;
}

} // namespace cloud
