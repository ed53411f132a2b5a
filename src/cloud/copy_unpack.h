#pragma once

#include "cloud/cloud_manifest.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

// Reading a downloaded cloud copy, which is outside input: every entry and every value of its
// manifest is tested before anything of it can reach the live setup, and the first fault refuses
// the whole copy with one message.
namespace cloud {

inline constexpr std::uint64_t DOWNLOAD_LIMIT = 26'214'400;
inline constexpr std::uint64_t ENTRY_COUNT_LIMIT = 2'501;
inline constexpr std::uint64_t FILE_SIZE_LIMIT = 16'777'216;
inline constexpr std::uint64_t EXPANDED_LIMIT = 104'857'600;

inline constexpr char const* DOWNLOADED_COPY_TOO_LARGE_MESSAGE = "Cloud copy is too large.";
inline constexpr char const* COPY_HAS_TOO_MANY_FILES_MESSAGE = "Cloud copy contains too many files.";
inline constexpr char const* UNSAFE_PATH_MESSAGE = "Cloud copy contains an unsafe or duplicate path.";
inline constexpr char const* TOO_DEEP_MESSAGE
    = "Cloud copy contains a mod file more than 32 folders deep, which Vask doesn't import.";
inline constexpr char const* NAME_TOO_LONG_MESSAGE
    = "Cloud copy contains a mod file whose name is longer than 221 bytes, which Vask doesn't import.";
inline constexpr char const* EXPANDED_TOO_LARGE_MESSAGE = "Expanded cloud copy is too large.";
inline constexpr char const* FILE_TOO_LARGE_MESSAGE = "Cloud file is too large.";
inline constexpr char const* INVALID_FORMAT_MESSAGE = "Invalid cloud setup format.";
inline constexpr char const* INVALID_MOD_MESSAGE = "Invalid cloud mod.";
inline constexpr char const* MOD_ID_MISMATCH_MESSAGE = "Cloud mod id does not match its folder.";
inline constexpr char const* NO_MANIFEST_MESSAGE = "Cloud copy has no setup manifest.";
inline constexpr char const* INVALID_SETTINGS_MESSAGE = "Cloud setup contains invalid settings.";
inline constexpr char const* INVALID_HOTKEY_MESSAGE = "Cloud copy contains an invalid panel hotkey.";
inline constexpr char const* INVALID_FLAG_MESSAGE = "Cloud copy contains an invalid flag.";
inline constexpr char const* MOD_WITHOUT_RECORD_MESSAGE = "Cloud mod is missing its metadata.";

// Tests the archive's entries and writes each file entry, as a new plain file, below `staging`
// (an empty folder of its own) under its entry name; gives back the manifest, which is not
// written. Folder entries create nothing. Refuses, before any data is inflated, an entry whose
// name is not UTF-8 or not one a cloud copy may hold, repeats another's without regard to case
// (beyond ASCII too, as a pack's import compares names), marks a link or names a mod file deeper
// than a pack's import takes one, and sizes declared over the limits; then refuses data that is
// not what the entry declares, over the limits as actually inflated, a manifest or mod record that does not
// read, and a mod record whose id is not its folder's name. On failure `staging` may hold part
// of the copy: the caller removes it.
[[nodiscard]] std::expected<Manifest, std::string> unpack_cloud_copy(
    std::string_view bytes, std::filesystem::path const& staging);

// The bounds of the manifest's values that this program accepts from a copy: schema 1, then the
// records' own rules (`manifest_breach`), the very ones that a save and an upload keep to, so
// that whatever was saved and uploaded loads back.
[[nodiscard]] std::expected<void, std::string> check_manifest_values(Manifest const&);

// Every mod folder of the unpacked copy holds its record; `staging` "mods" is made when the copy
// has no mods at all.
[[nodiscard]] std::expected<void, std::string> check_staged_mods(std::filesystem::path const& staging);

} // namespace cloud
