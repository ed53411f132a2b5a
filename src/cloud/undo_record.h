#pragma once

#include "core/state_files.h"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace cloud {

inline constexpr char const* UNDO_RECORD_FILE = "cloud-undo.json";
inline constexpr char const* BACKUPS_FOLDER = "cloud-backups";

// What the record's reader takes: one JSON string of the digits of a backup folder's name. A
// record that is anything else is kept aside when the next load replaces it.
[[nodiscard]] core::RecordRule const& undo_record_rule();

// The record's content for a backup folder named `folder_name`: one JSON string.
[[nodiscard]] std::string undo_record_text(std::string_view folder_name);

// The backup folder of the last cloud load: "cloud-backups/<digits>" as "cloud-undo.json" names
// it, when that folder still holds "settings.json", "perf.json", "overlay.json" or "mods". None
// for anything else. Takes no lock; never fails.
[[nodiscard]] std::optional<std::filesystem::path> read_undo_record();

} // namespace cloud
