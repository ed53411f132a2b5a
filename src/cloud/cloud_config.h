#pragma once

#include "core/state_files.h"

#include <expected>
#include <string>
#include <string_view>

// "cloud.json": the service origin the user chose, in the data folder.
namespace cloud {

inline constexpr char const* CONFIG_FILE = "cloud.json";

// What the reader of "cloud.json" takes.
[[nodiscard]] core::RecordRule const& config_record();

// The service origin in force: the `endpoint` of "cloud.json", returned as stored, when the file
// reads as the record {"endpoint": text} (or ["text"]) and the text is not empty; otherwise the
// built-in origin with every trailing "/" removed. Reads the file on every call; never fails.
[[nodiscard]] std::string load_cloud_config();

// The same with the built-in origin given, for tests and other builds.
[[nodiscard]] std::string load_cloud_config(std::string_view built_in_origin);

// The file's bytes for `endpoint`: the record indented by two spaces, no line break at the end.
[[nodiscard]] std::string serialize_cloud_config(std::string_view endpoint);

// Replaces "cloud.json" whole through a temporary sibling; the message is the failed step's
// system error text, and the previous file then stays as it was.
[[nodiscard]] std::expected<void, std::string> save_cloud_config(std::string_view endpoint);

} // namespace cloud
