#pragma once

#include "perf/command_result.h"
#include "platform/environment.h"

#include <filesystem>

// Flag sets that users share as small JSON files: the stored flags exported to a file the user
// chose, and a file's flags imported in place of the stored ones.
namespace perf {

// Writes the stored flags in the client flag file's layout ("{}" when there are none) to `path`,
// in place. Null, or the system's error text.
[[nodiscard]] CommandResult perf_export(std::filesystem::path const& path);

// Reads any JSON object (a non-string value counts as its compact JSON text; a name given twice,
// its last value) and replaces the stored flags with it as `perf_set_flags` does. The number of
// flags imported, or the message: the system's error text, "That file isn't UTF-8 text.",
// "That file isn't a flags JSON object." or that of `perf_replace_flags`.
[[nodiscard]] CommandResult perf_import(
    std::filesystem::path const& path, platform::Environment const& = platform::process_environment());

} // namespace perf
