#pragma once

#include "manifest/app_config.h"

#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The update feed: one JSON object describing the latest release,
//
//     {"version": "0.3.0", "notes": "…", "pub_date": "2025-01-31T12:00:00Z",
//      "platforms": {"linux-x86_64": {"url": "https://…", "signature": "<Base64 of the .minisig file>"}}}
//
// "notes" and "pub_date" may be null or left out; platforms other than this program's are not read.
namespace update {

struct Release {
    // The feed's version text; it reads as a semantic version, and `parsed` is that version.
    std::string version;
    manifest::SemanticVersion parsed;
    std::optional<std::string> notes;
    // The package's address and the Base64 text of its signature file, as the feed gives them.
    std::string url;
    std::string signature;
};

// Reads a feed body. None when the feed has no entry for `platform_key` (such as "linux-x86_64");
// an error text for a body that is not such an object, a key given twice, a member of the wrong
// kind or a version that is not a semantic version.
[[nodiscard]] std::expected<std::optional<Release>, std::string> read_feed(
    std::string_view body, std::string_view platform_key);

} // namespace update
