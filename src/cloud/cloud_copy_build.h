#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <vector>

// Packing the user's whole setup into one cloud copy: "manifest.json" followed by every mod's
// record and allowed content files, as a ZIP archive in memory whose entry headers are fixed
// (DEFLATE level 6, dated 1980-01-01, made on Unix, mode 100644), so the same setup always
// gives the same bytes.
namespace cloud {

inline constexpr char const* TOO_MANY_FILES_MESSAGE = "Too many mod files for one cloud copy (limit 2,500).";
inline constexpr char const* LIBRARY_TOO_LARGE_MESSAGE = "Your mod library is too large for cloud sync.";
inline constexpr char const* COPY_TOO_LARGE_MESSAGE = "Your setup is larger than the 25 MB cloud limit.";
// Followed by the rule's own sentence, which says what to change.
inline constexpr char const* UNFIT_SETUP_MESSAGE = "This setup can't go to the cloud. ";

// What the service takes; tests narrow them to reach each edge cheaply.
struct CopyLimits {
    std::size_t files = 2'500;
    std::uint64_t file_bytes = 16 * 1024 * 1024;
    std::uint64_t total_bytes = 100 * 1024 * 1024;
    std::uint64_t archive_bytes = 25 * 1024 * 1024;
};

// One file bound for the copy: its entry name and where it lies.
struct CopyFile {
    std::string entry;
    std::filesystem::path path;
    bool operator==(CopyFile const&) const = default;
};

// Appends the files below `folder` whose path relative to `root` is a valid cloud entry name,
// depth first in listing order. Links are neither followed nor listed, and neither is anything
// but plain files and folders; files with other names are skipped without a word. A missing
// `folder` adds nothing. Fails with a sentence naming a folder that cannot be listed, or with
// TOO_MANY_FILES_MESSAGE once the list would hold more than `max_files`.
[[nodiscard]] std::expected<void, std::string> collect_mod_files(std::filesystem::path const& root,
    std::filesystem::path const& folder, std::vector<CopyFile>& files, std::size_t max_files = CopyLimits {}.files);

// The cloud copy of the setup in the data folder, or one message fit to show: "Sync is busy.",
// one of the limit messages above (the manifest counts towards the total, as a load counts it),
// UNFIT_SETUP_MESSAGE with a value of the records that breaks their rules or with a mod that a load
// would refuse (files whose names differ only in case, a file named as a mod's record, a folder
// holding another mod's record), a sentence naming a file that cannot be read, or the ZIP writer's.
// The mods are those the store lists: a folder of "mods" without a record the store reads (none, a
// damaged one, a link) is left out, as is one whose name is no valid mod id. Holds the
// cloud copy lock from the reading of the records until the archive is finished, so no cloud load
// or undo runs in between; writes nothing to disk. Blocks on file reads and compression: run it
// on a blocking worker.
[[nodiscard]] std::expected<std::string, std::string> build_cloud_copy(CopyLimits const& limits = {});

} // namespace cloud
