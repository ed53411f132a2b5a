#pragma once

#include "library/history.h"

#include <filesystem>
#include <string>
#include <vector>

namespace library {

// The entries of a history file; empty when it is missing, unreadable or malformed in any way
// (not one array of objects, a key given twice, a value of the wrong kind, text after the array).
[[nodiscard]] std::vector<HistoryEntry> read_history_file(std::filesystem::path const&);

// The file form: an array of objects with the keys in field order, indented by two spaces.
[[nodiscard]] std::string history_file_text(std::vector<HistoryEntry> const&);

} // namespace library
