#pragma once

#include <cstdint>
#include <expected>
#include <memory>
#include <string>
#include <string_view>

// Builds a ZIP archive in memory, one whole entry at a time, with every header field that a
// portable archive of ours fixes set by the caller rather than left to the library. File entries
// only; no archive comment; no ZIP64 records (callers keep archives far below 4 GiB). Names are
// stored as given; a name holding any non-ASCII byte is flagged as UTF-8. Any thread, one writer
// per thread.
namespace archive {

// The MS-DOS date word of 1980-01-01, the earliest a ZIP entry can carry: archives of the same
// files are then byte for byte the same whenever they are built.
inline constexpr std::uint16_t DOS_DATE_1980_01_01 = 0x0021;

// Host systems of the version-made-by field's upper byte.
inline constexpr std::uint8_t HOST_MS_DOS = 0;
inline constexpr std::uint8_t HOST_UNIX = 3;

// A plain file readable by all and writable by its owner (octal 100644), as a Unix host stores it
// in the upper half of the external attributes.
inline constexpr std::uint32_t UNIX_PLAIN_FILE_ATTRIBUTES = 0100644u << 16;

struct EntryOptions {
    int level = 6; // DEFLATE level on the 0 to 9 scale; 0 stores the bytes uncompressed
    std::uint16_t dos_date = DOS_DATE_1980_01_01;
    std::uint16_t dos_time = 0;
    std::uint8_t made_by_version = 20; // the spec version times ten: 20 is 2.0, 45 is 4.5
    std::uint8_t made_by_host = HOST_MS_DOS;
    std::uint32_t external_attributes = 0; // 0: no permissions recorded
};

class ZipWriter {
public:
    // `expected_size` reserves the archive's memory up front, so that a large archive is not
    // copied while it grows; it is only a hint.
    explicit ZipWriter(std::uint64_t expected_size = 0);
    ~ZipWriter();
    ZipWriter(ZipWriter const&) = delete;
    ZipWriter& operator=(ZipWriter const&) = delete;

    // Adds one file entry holding `bytes`. Fails with the writer's message; the writer is then
    // unusable.
    [[nodiscard]] std::expected<void, std::string> add(
        std::string_view name, std::string_view bytes, EntryOptions const& = {});

    // Writes the central directory and hands over the archive's bytes. Once only.
    [[nodiscard]] std::expected<std::string, std::string> finish();

    // A bound on the archive of `entries` files of `bytes` in all whose names add up to
    // `name_bytes`: what `expected_size` should be for them.
    [[nodiscard]] static std::uint64_t size_bound(std::uint64_t entries, std::uint64_t bytes, std::uint64_t name_bytes);

private:
    struct State;
    std::unique_ptr<State> m_state;
};

} // namespace archive
