#pragma once

#include "mods/apply_engine.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

// Ready-made packs of replacement client files, from a ZIP archive or a folder, turned into a
// mod of kind "pack". An archive comes from outside: before anything is written its every entry
// must be a plain file with a safe relative name, unique without regard to case, within the size
// and depth limits; then each entry is unpacked into a fresh staging folder beside the new mod, in
// its change's working folder, and only regular files are written, only there. Any thread; blocks for the import and
// apply.
namespace mods {

inline constexpr std::uint64_t PACK_ENTRY_LIMIT = 5'000;
inline constexpr std::uint64_t PACK_ENTRY_SIZE_LIMIT = 16 * 1024 * 1024;
inline constexpr std::uint64_t PACK_SIZE_LIMIT = 100 * 1024 * 1024;
inline constexpr std::uint64_t PACK_FILE_LIMIT = 2'500;
// How many folders deep a pack's file may lie, below the archive or the folder chosen: far more
// than any client's tree, and within what every walk of a mod's files goes through, wherever the
// pack's root is found.
inline constexpr std::uint64_t PACK_DEPTH_LIMIT = 32;
// The longest name, in bytes, that a pack's file may have: every copy of it (into its mod, into
// Roblox's folder, into a backup) is made beside its place under its name and ".<pid>-<n>.tmp."
// (at most 34 bytes more), and a name on the disk holds at most 255 bytes.
inline constexpr std::size_t PACK_FILE_NAME_LIMIT = 255 - 34;

// Whether the last component of a "/"-separated path is longer than PACK_FILE_NAME_LIMIT.
[[nodiscard]] bool file_name_too_long(std::string_view path);

// The folder, `folder` itself or one at most `depth` levels below it, that directly holds a
// "content", "PlatformContent" or "ExtraContent" folder (in any case, as the client reads
// them); depth first in listing order, so a match deep in the first subfolder wins over one
// higher up in a later subfolder.
[[nodiscard]] std::optional<std::filesystem::path> find_pack_root(std::filesystem::path const& folder, int depth);

// Unpacks an archive into `staging`, which must not exist yet: it is made only once every entry
// has passed the checks, and what fails after that leaves it to the caller to remove. Only a
// regular file is opened as an archive, and opening never waits.
[[nodiscard]] std::expected<void, std::string> unpack_pack_archive(
    std::filesystem::path const& archive, std::filesystem::path const& staging);

// The whole import of the file or folder at `path` as a new, enabled mod named after the path's
// stem, applied at once; answers the apply report, or the first failure's message. A refused
// import leaves nothing behind. Only regular files are taken from a folder pack: FIFOs,
// sockets, devices and links in it are passed over; a file deeper than an archive's may lie is
// refused as it is from an archive. The pack's files are copied through `files`.
[[nodiscard]] std::expected<ApplyReport, std::string> import_pack(
    std::filesystem::path const& path, FileOps& files = system_file_ops());

} // namespace mods
