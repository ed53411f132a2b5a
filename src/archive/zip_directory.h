#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <vector>

// The central directory of a ZIP archive: found through the archive's end records and read entry
// by entry. Every entry's fields, its name's bytes among them, come from that one directory, so an
// entry can never be given another's name. An archive whose end records could be read more than
// one way is refused rather than read one of the ways.
namespace archive {

inline constexpr char const* NOT_AN_ARCHIVE
    = "That isn't a ZIP archive, or it is only part of one. Download or pack it again.";
inline constexpr char const* UNCLEAR_END_RECORDS = "The archive's end records disagree about where its list of "
                                                   "files is, so what it holds is unclear. Pack it again.";
inline constexpr char const* SPLIT_ARCHIVE
    = "The archive is one part of an archive split over several files. Join the parts into one ZIP archive.";
inline constexpr char const* DAMAGED_LIST = "The archive's list of files is damaged. Download or pack it again.";
inline constexpr char const* DAMAGED_HEADER
    = "An archive file is damaged: its header is missing or its data runs into the list of files. Download or pack it again.";

// Fills `into` from `offset` of the archive, or says why it can't (the archive ends before, or its
// file can't be read).
using ReadAt = std::function<std::expected<void, std::string>(std::uint64_t offset, std::span<char> into)>;

// Where the central directory lies, as the end records give it.
struct DirectoryPlace {
    std::uint64_t offset = 0; // of its first entry
    std::uint64_t size = 0;   // in bytes: it ends where the end records begin
    std::uint64_t count = 0;  // entries
};

// One entry's fields as the central directory stores them (ZIP64 values already in place).
struct DirectoryEntry {
    std::string name; // the stored bytes, NULs included
    std::uint16_t made_by = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint32_t crc = 0;
    std::uint64_t compressed_size = 0;
    std::uint64_t size = 0;
    std::uint32_t external_attributes = 0;
    std::uint64_t local_offset = 0;
};

// The end record that readers take, the last near the archive's end whose directory fits before
// it, with its ZIP64 records when its locator leads to them. Refused when data lies before the
// archive, when an earlier end record lists files where it says (another reader would take that
// one), when ZIP64 records disagree with it, or when its directory does not end where the end
// records begin.
[[nodiscard]] std::expected<DirectoryPlace, std::string> find_directory(std::uint64_t archive_size, ReadAt const&);

// Exactly `count` entries filling exactly the directory's bytes.
[[nodiscard]] std::expected<std::vector<DirectoryEntry>, std::string> read_directory(DirectoryPlace const&, ReadAt const&);

// Where an entry's data begins, past its local header; the data must lie before the directory.
[[nodiscard]] std::expected<std::uint64_t, std::string> find_entry_data(
    DirectoryEntry const&, DirectoryPlace const&, ReadAt const&);

} // namespace archive
