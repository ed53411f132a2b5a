#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

// The ledger of client files that mods have replaced, "applied.json" in the data folder. It
// describes one client version and lets each apply do only the difference.
namespace mods {

struct AppliedFile {
    std::string modId;
    // The mod source's "<size>-<last write in ns>" when it was copied; "" while a copy is under
    // way, so that an interrupted copy never passes for a finished one.
    std::string stamp;
    // A stock file was at this path before the first mod file; its copy is in the backup folder.
    bool hadOriginal = false;
    bool operator==(AppliedFile const&) const = default;
};

struct Applied {
    std::string version; // the client version folder's name
    std::map<std::string, AppliedFile> files; // by lower-cased relative path
    bool operator==(Applied const&) const = default;
};

inline constexpr char const* APPLIED_FILE = "applied.json";

// Reads a ledger's bytes; anything malformed (a key given twice, a wrong kind, trailing text)
// reads as the empty ledger.
[[nodiscard]] Applied parse_applied(std::string_view bytes);

// The data folder's ledger; missing or unreadable counts as empty. Never fails.
[[nodiscard]] Applied read_applied();

// Indented by two spaces: `version`, then `files` with `modId`, `stamp`, `hadOriginal` each.
[[nodiscard]] std::string serialize_applied(Applied const&);

// The ledger's paths that are not in `desired`, in the ledger's order.
template<class Desired>
[[nodiscard]] std::vector<std::string> stale_applied_paths(Applied const& ledger, Desired const& desired)
{
    std::vector<std::string> stale;
    for (auto const& [path, entry] : ledger.files) {
        if (!desired.contains(path))
            stale.push_back(path);
    }
    return stale;
}

} // namespace mods
