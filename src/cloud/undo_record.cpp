#include "cloud/undo_record.h"

#include "cloud/sync_steps.h"
#include "core/data_folder.h"
#include "core/state_files.h"

#include <nlohmann/json.hpp>

#include <algorithm>

namespace cloud {

std::string undo_record_text(std::string_view folder_name)
{
    return nlohmann::json(std::string(folder_name)).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::optional<std::filesystem::path> read_undo_record()
{
    auto const name = core::read_data_string(UNDO_RECORD_FILE);
    // Digits only: the name is joined to a path, so nothing else may lead out of the folder.
    if (name.empty() || !std::ranges::all_of(name, [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    auto folder = core::data_dir() / BACKUPS_FOLDER / name;
    for (char const* item : SETUP_ITEMS) {
        std::error_code error;
        if (std::filesystem::exists(folder / item, error))
            return folder;
    }
    return std::nullopt;
}

} // namespace cloud
