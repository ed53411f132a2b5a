#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// Reads ZIP archives that come from outside, entry by entry, without trusting what they declare.
// Each entry's name, size and mode come from the one central directory that the archive's end
// record places (zip_directory.h); an archive whose end records could be read two ways is
// refused. Stored and DEFLATE entries; every entry's length and CRC-32 are checked as its data is
// read. A damaged or multi-disk archive, an encrypted entry or another compression method is
// refused with the reader's own message. One reader per thread.
namespace archive {

struct EntryInfo {
    std::string raw_name; // the name's bytes as stored, NULs included
    std::uint64_t declared_size = 0;
    std::optional<std::uint32_t> unix_mode; // when the archive was made on a Unix host
};

// The file type bits of a Unix mode that mark a symbolic link.
[[nodiscard]] bool is_link_mode(std::uint32_t mode);

// An entry's name as UTF-8 text: the bytes themselves when they are valid UTF-8, otherwise read
// as code page 437, where every byte is a character.
[[nodiscard]] std::string entry_name_text(std::string_view raw_name);

class ZipReader {
public:
    // Only a regular file is opened, and opening never waits. Opening the file fails with the
    // system's message ("Not a regular file" for a FIFO, a device or a socket); reading it as an
    // archive with the reader's.
    struct OpenError {
        enum class Stage { File, Archive } stage;
        std::string message;
    };
    [[nodiscard]] static std::expected<ZipReader, OpenError> open(std::filesystem::path const&);
    // An archive held in memory (a download); the bytes are not copied and must outlive the
    // reader. Failures are of the `Archive` stage.
    [[nodiscard]] static std::expected<ZipReader, OpenError> open_bytes(std::string_view bytes);

    ZipReader(ZipReader&&) noexcept;
    ZipReader& operator=(ZipReader&&) noexcept;
    ~ZipReader();

    [[nodiscard]] std::uint64_t entry_count() const;
    [[nodiscard]] std::expected<EntryInfo, std::string> entry(std::uint64_t index) const;

    // The entry's data, of at most `limit` bytes, read to its end so that its checksum is
    // verified. Data longer than `limit` gives `Overflow` after `limit` + 1 bytes, without
    // reading further; data of another length than the entry declares is `Damaged`.
    struct ReadError {
        enum class Kind { Damaged, Overflow } kind;
        std::string message;
    };
    [[nodiscard]] std::expected<std::string, ReadError> read(std::uint64_t index, std::uint64_t limit) const;

private:
    struct Handle;
    explicit ZipReader(std::unique_ptr<Handle>);
    static std::expected<ZipReader, OpenError> open_handle(std::unique_ptr<Handle>);
    std::unique_ptr<Handle> m_handle;
};

} // namespace archive
