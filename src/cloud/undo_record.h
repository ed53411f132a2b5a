#pragma once

#include <filesystem>
#include <optional>

namespace cloud {

inline constexpr char const* UNDO_RECORD_FILE = "cloud-undo.json";
inline constexpr char const* BACKUPS_FOLDER = "cloud-backups";

// The backup folder of the last cloud load: "cloud-backups/<digits>" as "cloud-undo.json" names
// it, when that folder still holds "settings.json", "perf.json", "overlay.json" or "mods". None
// for anything else. Takes no lock; never fails.
[[nodiscard]] std::optional<std::filesystem::path> read_undo_record();

} // namespace cloud
