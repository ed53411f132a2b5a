#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// ZIP archives byte by byte, for tests of code that reads archives from outside: the builder
// writes whatever it is told, lies included (sizes, checksums, flags, modes, names in any
// encoding), and the parser gives back every field of an archive as stored.
namespace test {

struct RawZipEntry {
    std::string name; // the stored bytes, in any encoding
    std::string data; // the entry's content before compression
    bool deflate = true;
    std::optional<std::uint32_t> declared_size; // stored instead of the data's real size
    std::optional<std::uint32_t> crc;           // stored instead of the real CRC-32
    std::uint16_t flags = 0;                    // general-purpose bits: 0 encrypted, 11 UTF-8 names
    std::uint8_t made_by_host = 0;              // 3: Unix, whose mode is then stored
    std::uint8_t made_by_version = 20;
    std::uint32_t unix_mode = 0; // the upper half of the external attributes
    // The central directory's sizes and offset at their largest, their values in a ZIP64 extra field.
    bool zip64 = false;
};

inline constexpr std::uint16_t ENCRYPTED_FLAG = 1;
inline constexpr std::uint8_t UNIX_HOST = 3;
inline constexpr std::uint32_t SYMLINK_MODE = 0120777;
inline constexpr std::uint32_t PLAIN_FILE_MODE = 0100644;

// A plain DEFLATE entry made on a Unix host with mode 0644.
RawZipEntry raw_file(std::string name, std::string data);

// The archive: local headers with data, the central directory and its end record.
std::string build_raw_zip(std::vector<RawZipEntry> const&);

// One entry as an archive stores it: the central directory's fields, and its local header's.
struct StoredEntry {
    std::uint16_t made_by = 0;
    std::uint16_t version_needed = 0;
    std::uint16_t flags = 0;
    std::uint16_t method = 0;
    std::uint16_t dos_time = 0;
    std::uint16_t dos_date = 0;
    std::uint32_t crc = 0;
    std::uint32_t compressed_size = 0;
    std::uint32_t size = 0;
    std::string name;
    std::uint16_t extra_length = 0;
    std::uint16_t comment_length = 0;
    std::uint16_t internal_attributes = 0;
    std::uint32_t external_attributes = 0;

    struct Local {
        std::uint16_t version_needed = 0;
        std::uint16_t flags = 0;
        std::uint16_t method = 0;
        std::uint16_t dos_time = 0;
        std::uint16_t dos_date = 0;
        std::uint32_t crc = 0;
        std::uint32_t compressed_size = 0;
        std::uint32_t size = 0;
        std::string name;
        std::uint16_t extra_length = 0;
    } local;

    std::string data; // the entry's content, inflated when it was deflated
};

struct StoredArchive {
    std::vector<StoredEntry> entries;
    std::uint16_t comment_length = 0;
};

// Every entry of an archive without ZIP64 records; nothing when the archive cannot be parsed.
std::optional<StoredArchive> parse_raw_zip(std::string_view archive);

} // namespace test
