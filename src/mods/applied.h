#pragma once

#include "core/state_files.h"

#include <cstddef>
#include <expected>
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

// An entry takes about 190 bytes, so this holds some 170,000 replaced files: many times the files
// of any client.
inline constexpr std::size_t MAX_APPLIED_BYTES = 32 * 1024 * 1024;

// What the ledger's reader takes. The ledger is the only record of which client files are mods'
// and where their stock copies are, so it must never be lost: unlike the other state files it is
// never read as empty when it cannot be read.
[[nodiscard]] core::RecordRule const& applied_record();

// Reads a ledger's bytes; anything malformed (a key given twice, a wrong kind, trailing text, a
// member missing, which `{}` or a misspelt key would leave out) is refused with the reader's
// message: a ledger read as holding less than it does would pass mods' files for stock.
[[nodiscard]] std::expected<Applied, std::string> parse_applied(std::string_view bytes);

// The data folder's ledger: the empty ledger when there is none, or why it cannot be read.
[[nodiscard]] std::expected<Applied, std::string> load_applied();

// The same for showing a count: a ledger that cannot be read counts as empty. Never fails.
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
