/*
 * Serves the entries of a ZIP archive that lies in memory or in an open file. Both ways of opening
 * fill a `Handle` and hand it to `open_handle`, which only locates the central directory; the
 * directory itself is parsed at the first `entry` or `read` and then kept. `read` picks the entry,
 * finds where its data starts, copies or inflates it, and checks its length and then its checksum.
 * Archive bytes are fetched through `Handle::read`, which the directory functions and the inflater
 * reach through the `read_at` callback.
 */
#include "archive/zip_reader.h"

#include "archive/zip_directory.h"
#include "core/error_text.h"
#include "platform/regular_file.h"
#include "platform/utf8.h"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <limits>
#include <optional>
#include <vector>

namespace archive {

namespace {

// Code page 437's characters for the bytes 0x80 to 0xFF; the bytes below are ASCII.
constexpr std::array<char16_t, 128> CP437_HIGH {
    u'\u00C7', u'\u00FC', u'\u00E9', u'\u00E2', u'\u00E4', u'\u00E0', u'\u00E5', u'\u00E7', //
    u'\u00EA', u'\u00EB', u'\u00E8', u'\u00EF', u'\u00EE', u'\u00EC', u'\u00C4', u'\u00C5', //
    u'\u00C9', u'\u00E6', u'\u00C6', u'\u00F4', u'\u00F6', u'\u00F2', u'\u00FB', u'\u00F9', //
    u'\u00FF', u'\u00D6', u'\u00DC', u'\u00A2', u'\u00A3', u'\u00A5', u'\u20A7', u'\u0192', //
    u'\u00E1', u'\u00ED', u'\u00F3', u'\u00FA', u'\u00F1', u'\u00D1', u'\u00AA', u'\u00BA', //
    u'\u00BF', u'\u2310', u'\u00AC', u'\u00BD', u'\u00BC', u'\u00A1', u'\u00AB', u'\u00BB', //
    u'\u2591', u'\u2592', u'\u2593', u'\u2502', u'\u2524', u'\u2561', u'\u2562', u'\u2556', //
    u'\u2555', u'\u2563', u'\u2551', u'\u2557', u'\u255D', u'\u255C', u'\u255B', u'\u2510', //
    u'\u2514', u'\u2534', u'\u252C', u'\u251C', u'\u2500', u'\u253C', u'\u255E', u'\u255F', //
    u'\u255A', u'\u2554', u'\u2569', u'\u2566', u'\u2560', u'\u2550', u'\u256C', u'\u2567', //
    u'\u2568', u'\u2564', u'\u2565', u'\u2559', u'\u2558', u'\u2552', u'\u2553', u'\u256B', //
    u'\u256A', u'\u2518', u'\u250C', u'\u2588', u'\u2584', u'\u258C', u'\u2590', u'\u2580', //
    u'\u03B1', u'\u00DF', u'\u0393', u'\u03C0', u'\u03A3', u'\u03C3', u'\u00B5', u'\u03C4', //
    u'\u03A6', u'\u0398', u'\u03A9', u'\u03B4', u'\u221E', u'\u03C6', u'\u03B5', u'\u2229', //
    u'\u2261', u'\u00B1', u'\u2265', u'\u2264', u'\u2320', u'\u2321', u'\u00F7', u'\u2248', //
    u'\u00B0', u'\u2219', u'\u00B7', u'\u221A', u'\u207F', u'\u00B2', u'\u25A0', u'\u00A0', //
};

constexpr std::uint32_t FILE_TYPE_MASK = 0xF000;
constexpr std::uint32_t LINK_TYPE = 0xA000;
constexpr std::uint8_t UNIX_HOST = 3;
constexpr std::uint16_t ENCRYPTED_FLAG = 1;
constexpr std::uint16_t STORED = 0;
constexpr std::uint16_t DEFLATED = 8;
// Compressed data is read a block at a time.
constexpr std::uint64_t INPUT_BLOCK = 64 << 10;

constexpr char const* CUT_SHORT = "The archive is shorter than its own records say, or it changed while it was read. "
                                  "Download or pack it again.";
constexpr char const* NO_SUCH_ENTRY = "The archive holds fewer files than were asked for.";
constexpr char const* ENCRYPTED
    = "An archive file is encrypted, and Vask can't read encrypted files. Pack it again without a password.";

// `what` is a clause set into the middle of a sentence, so it starts in lower case and has no full
// stop.
std::string damaged(std::string_view what)
{
    return "An archive file is damaged: " + std::string(what) + ". Download or pack it again.";
}

// Takes a complete message; a bare clause has to go through `damaged` first. Failed reads of the
// archive come out as this kind too.
ZipReader::ReadError damaged_data(std::string message)
{
    return { ZipReader::ReadError::Kind::Damaged, std::move(message) };
}

} // namespace

bool is_link_mode(std::uint32_t mode)
{
    // A link with mode octal 120777 is 0xA1FF, which masks to 0xA000; a plain file with octal
    // 100644 is 0x81A4, which masks to 0x8000.
    return (mode & FILE_TYPE_MASK) == LINK_TYPE;
}

std::string entry_name_text(std::string_view raw_name)
{
    // The choice is made for the whole name: one invalid sequence makes every high byte in it a
    // code page 437 character.
    if (platform::is_valid_utf8(raw_name))
        return std::string(raw_name);
    std::string text;
    // Only a starting size: the accented letters take two bytes in UTF-8, but the box-drawing
    // characters take three.
    text.reserve(raw_name.size() * 2);
    for (char byte : raw_name) {
        // Where `char` is signed, byte 0x82 would be negative and pass for ASCII. As 0x82 it gives
        // index 2 of the table, U+00E9.
        auto const value = static_cast<unsigned char>(byte);
        platform::append_utf8(text, value < 0x80 ? char32_t(value) : char32_t(CP437_HIGH[value - 0x80]));
    }
    return text;
}

// `read_at` captures `this`, so a handle must stay at one address: copying is deleted, which rules
// out moving too. Moving a `ZipReader` only passes the pointer on, and the callback stays valid.
struct ZipReader::Handle {
    Handle() = default;
    Handle(Handle const&) = delete;
    Handle& operator=(Handle const&) = delete;

    // The archive: bytes held in memory, or an open file read where asked (never by its name
    // again, which someone may have swapped meanwhile).
    std::string_view bytes;
    // Decides where `read` gets its bytes: from the file when set, otherwise from `bytes`.
    std::optional<platform::RegularFile> file;
    // Taken once at opening; every read is checked against it.
    std::uint64_t size = 0;
    DirectoryPlace place;
    ReadAt read_at = [this](std::uint64_t offset, std::span<char> into) { return read(offset, into); };
    // Read at the first question about an entry, after the caller has had the count to weigh
    // against its limits: a directory is as long as the archive says.
    std::optional<std::expected<std::vector<DirectoryEntry>, std::string>> entries;

    // Fills all of `into` or fails; a caller never has to deal with a partial read.
    std::expected<void, std::string> read(std::uint64_t offset, std::span<char> into) const
    {
        // Subtracting after the first test avoids a sum that could wrap. With size 100, offset 90
        // and 20 bytes asked, 10 remain and the read fails.
        if (offset > size || size - offset < into.size())
            return std::unexpected(CUT_SHORT);
        if (!file) {
            std::copy_n(bytes.data() + offset, into.size(), into.data());
            return {};
        }
        auto got = file->read_at(offset, into);
        if (!got)
            return std::unexpected(core::io_error_text(got.error()));
        // The range lay within the size taken at opening, so a short read means the file has
        // shrunk since.
        if (*got != into.size())
            return std::unexpected(CUT_SHORT);
        return {};
    }

    // The pointer leads into the kept vector, which isn't changed once filled, so it is good for
    // the handle's lifetime.
    std::expected<DirectoryEntry const*, std::string> entry(std::uint64_t index)
    {
        // A failure is kept as well: later calls return the same error without reading the
        // directory again. This changes the handle even under the reader's const methods.
        if (!entries)
            entries = read_directory(place, read_at);
        if (!*entries)
            return std::unexpected(entries->error());
        if (index >= (*entries)->size())
            return std::unexpected(NO_SUCH_ENTRY);
        return &(**entries)[index];
    }
};

namespace {

// The entry's DEFLATE stream inflated into `data`, at most `wanted` bytes of it.
std::optional<ZipReader::ReadError> inflate_entry(
    ReadAt const& read_at, std::uint64_t start, std::uint64_t compressed_size, std::uint64_t declared_size,
    std::uint64_t wanted, std::string& data)
{
    z_stream stream {};
    // Negative window bits select raw DEFLATE, as ZIP stores it, with no zlib header or trailer.
    // zlib therefore checks no checksum here; `read` does that.
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return damaged_data("An archive file couldn't be unpacked: out of memory.");
    std::string input(std::min(INPUT_BLOCK, compressed_size), '\0');
    std::uint64_t next = start;
    std::uint64_t const end = start + compressed_size;
    std::uint64_t filled = 0;
    // The size the entry declares, and the byte that finds its end, serve the usual small entry in
    // one buffer of its own size rather than a zeroed megabyte; the size is not trusted, so the
    // buffer still grows while data comes.
    std::uint64_t step = std::min<std::uint64_t>(wanted, std::min<std::uint64_t>(declared_size, 1 << 20) + 1);
    std::optional<ZipReader::ReadError> failure;
    for (;;) {
        // Refilled only once zlib has used up the block, because `next_in` points into this same
        // buffer and unread bytes would be overwritten.
        if (stream.avail_in == 0 && next < end) {
            auto const length = std::min<std::uint64_t>(input.size(), end - next);
            if (auto read = read_at(next, std::span<char>(input.data(), length)); !read) {
                failure = damaged_data(read.error());
                break;
            }
            next += length;
            stream.next_in = reinterpret_cast<Bytef*>(input.data());
            stream.avail_in = static_cast<uInt>(length);
        }
        // For a declared size of 1000 and a high limit the buffer starts at 1001 bytes. If that
        // fills, it grows by 64 KiB to 66537, then by doubling steps of up to 16 MiB, but never
        // beyond `wanted`.
        if (filled == data.size()) {
            data.resize(std::min<std::uint64_t>(wanted, filled + step));
            step = std::min<std::uint64_t>(std::max<std::uint64_t>(step * 2, 64 << 10), 16 << 20);
        }
        auto const room = std::min<std::uint64_t>(data.size() - filled, std::numeric_limits<uInt>::max());
        // Set anew on each pass, since growing the string may have moved its bytes.
        stream.next_out = reinterpret_cast<Bytef*>(data.data() + filled);
        stream.avail_out = static_cast<uInt>(room);
        int const status = inflate(&stream, Z_NO_FLUSH);
        filled += room - stream.avail_out;
        // `wanted` is normally one byte past the caller's limit, so reaching it already settles
        // the outcome and the rest needn't be inflated.
        if (filled == wanted || status == Z_STREAM_END)
            break;
        // No progress with all the input given: the stream stops short of its end.
        if (status == Z_BUF_ERROR && stream.avail_in == 0 && next == end) {
            failure = damaged_data(damaged("its compressed data ends early"));
            break;
        }
        // `Z_BUF_ERROR` only says that this call could make no progress; the next pass brings more
        // input or more room.
        if (status != Z_OK && status != Z_BUF_ERROR) {
            failure = damaged_data(damaged("its compressed data is not valid"));
            break;
        }
    }
    // Failures in the loop break out instead of returning, so that zlib's state is released here
    // for them too.
    inflateEnd(&stream);
    // Drops the zeroed tail of the buffer, so that the caller can compare the length with the
    // declared one.
    data.resize(filled);
    return failure;
}

} // namespace

ZipReader::ZipReader(std::unique_ptr<Handle> handle)
    : m_handle(std::move(handle))
{
}

// Defaulted here rather than in the header because `unique_ptr` needs the complete `Handle` to
// destroy it.
ZipReader::ZipReader(ZipReader&&) noexcept = default;
ZipReader& ZipReader::operator=(ZipReader&&) noexcept = default;
ZipReader::~ZipReader() = default;

std::expected<ZipReader, ZipReader::OpenError> ZipReader::open(std::filesystem::path const& path)
{
    // Opened as every file from outside is: a FIFO or a device under the name would otherwise hold
    // the caller until someone opened its other end.
    auto file = platform::RegularFile::open(path);
    if (!file)
        return std::unexpected(OpenError { OpenError::Stage::File, core::io_error_text(file.error()) });
    // Asked of the open file, so that the size belongs to the same file the later reads use.
    auto size = file->size();
    if (!size)
        return std::unexpected(OpenError { OpenError::Stage::File, core::io_error_text(size.error()) });
    auto handle = std::make_unique<Handle>();
    handle->file = std::move(*file);
    handle->size = *size;
    return open_handle(std::move(handle));
}

std::expected<ZipReader, ZipReader::OpenError> ZipReader::open_bytes(std::string_view bytes)
{
    auto handle = std::make_unique<Handle>();
    handle->bytes = bytes;
    handle->size = bytes.size();
    return open_handle(std::move(handle));
}

// Succeeds once the directory is located. A fault in the directory's entries shows only at the
// first call of `entry` or `read`.
std::expected<ZipReader, ZipReader::OpenError> ZipReader::open_handle(std::unique_ptr<Handle> handle)
{
    auto place = find_directory(handle->size, handle->read_at);
    if (!place)
        return std::unexpected(OpenError { OpenError::Stage::Archive, std::move(place.error()) });
    handle->place = *place;
    return ZipReader(std::move(handle));
}

std::uint64_t ZipReader::entry_count() const
{
    return m_handle->place.count;
}

std::expected<EntryInfo, std::string> ZipReader::entry(std::uint64_t index) const
{
    auto const stored = m_handle->entry(index);
    if (!stored)
        return std::unexpected(stored.error());
    auto const& entry = **stored;
    EntryInfo info;
    info.raw_name = entry.name;
    info.declared_size = entry.size;
    // The upper byte of `made_by` is the host: 0x0314 gives 3, Unix. The mode is then the upper
    // half of the attributes, 0x81A40000 giving octal 100644. For other hosts the mode stays
    // empty.
    if (entry.made_by >> 8 == UNIX_HOST)
        info.unix_mode = entry.external_attributes >> 16;
    return info;
}

std::expected<std::string, ZipReader::ReadError> ZipReader::read(std::uint64_t index, std::uint64_t limit) const
{
    auto const stored = m_handle->entry(index);
    if (!stored)
        return std::unexpected(damaged_data(stored.error()));
    auto const& entry = **stored;
    if (entry.flags & ENCRYPTED_FLAG)
        return std::unexpected(damaged_data(ENCRYPTED));
    if (entry.method != STORED && entry.method != DEFLATED)
        return std::unexpected(damaged_data("An archive file is compressed with a method Vask can't read (method "
            + std::to_string(entry.method) + "). Pack it again with Deflate, the usual ZIP compression."));
    auto const start = find_entry_data(entry, m_handle->place, m_handle->read_at);
    if (!start)
        return std::unexpected(damaged_data(start.error()));
    // One byte past the limit tells data that goes on from data that ends there.
    auto const wanted = limit == std::numeric_limits<std::uint64_t>::max() ? limit : limit + 1;
    // A limit at the type's maximum is used as it is, since adding one would wrap to zero.
    std::string data;
    if (entry.method == STORED) {
        // With a limit of 100, a stored entry of 5000 bytes is read for 101 bytes only.
        data.resize(std::min(entry.compressed_size, wanted));
        if (auto read = m_handle->read(*start, data); !read)
            return std::unexpected(damaged_data(read.error()));
    } else if (auto failure = inflate_entry(m_handle->read_at, *start, entry.compressed_size, entry.size, wanted, data)) {
        return std::unexpected(std::move(*failure));
    }
    // Has to come before the length check: data cut off at `wanted` would otherwise be reported as
    // damaged instead of too long.
    if (data.size() > limit)
        return std::unexpected(ReadError { ReadError::Kind::Overflow, "" });
    // The checksum alone would pass data cut short whose checksum was made to match.
    if (data.size() != entry.size)
        return std::unexpected(damaged_data(damaged(std::string("it holds ") + (data.size() > entry.size ? "more" : "less")
            + " data than it declares")));
    // `crc32_z` takes a `size_t` length, where plain `crc32` takes a 32-bit one. Empty data gives
    // 0, which the entry must then declare.
    if (crc32_z(0, reinterpret_cast<Bytef const*>(data.data()), data.size()) != entry.crc)
        return std::unexpected(damaged_data(damaged("its checksum doesn't match its data")));
    return data;
}

} // namespace archive
