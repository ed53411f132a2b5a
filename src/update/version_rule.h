#pragma once

#include "manifest/app_config.h"

#include <optional>
#include <string_view>

// Versions as the updater reads them, and the rule that decides what counts as an update.
namespace update {

// Reads a semantic version: major.minor.patch as whole numbers without leading zeros, then
// optionally "-" and dot-separated pre-release identifiers and "+" and dot-separated build
// identifiers (ASCII letters, digits and "-"; numeric pre-release identifiers without leading
// zeros). Nothing else is accepted, so the text of a parsed version is the text it came from.
[[nodiscard]] std::optional<manifest::SemanticVersion> parse_semantic_version(std::string_view text);

// Whether `candidate` counts as an update of `running`: any difference in major, minor, patch,
// pre-release or build makes it one, so a lower version and one that differs only in its build
// metadata are offered too. Only the very same version is not.
[[nodiscard]] bool update_differs(manifest::SemanticVersion const& running, manifest::SemanticVersion const& candidate);

} // namespace update
