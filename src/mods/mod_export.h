#pragma once

#include "mods/mod_commands.h"
#include "mods/mod_store.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

// One installed mod as a portable ZIP archive that imports again as a pack: an entry per allowed
// file at its client-relative path, DEFLATE level 6, every entry dated 1980-01-01 00:00:00 and
// without permissions, so that exports of the same files are the same bytes. Built whole in
// memory and written with one write. Any thread.
namespace mods {

inline constexpr std::uint64_t EXPORT_FILE_LIMIT = 2'500;
inline constexpr std::uint64_t EXPORT_SIZE_LIMIT = 100 * 1024 * 1024;

// Whether `target` lies in `folder` by its path components as written (a target equal to the
// folder counts); links and ".." are not resolved. Relative paths are taken from the working
// folder.
[[nodiscard]] bool lies_inside(std::filesystem::path const& target, std::filesystem::path const& folder);

// The sum of the files' sizes, following links, a file that cannot be examined counting 0; any
// sum above the export limit shows as the limit plus one.
[[nodiscard]] std::uint64_t export_size(std::vector<ModFile> const& files);

// The archive's bytes for a mod's files of `total_size` bytes in all (`export_size`).
[[nodiscard]] std::expected<std::string, std::string> export_archive(
    std::vector<ModFile> const& files, std::uint64_t total_size);

// Writes the mod `id` to `path`, refusing a target inside the data folder or the installed
// client's version folder. Answers null.
[[nodiscard]] CommandResult mod_export(std::string_view id, std::string_view path);

} // namespace mods
