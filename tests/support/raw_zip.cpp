/*
 * Writes ZIP archives field by field and reads them back, using zlib only for DEFLATE data and the
 * CRC-32. The builder grows two strings side by side, the local headers with their data and the
 * central directory, then joins them and adds the end record. The parser goes the other way: from
 * the end record to the central directory, and from each entry there to its local header and data.
 * Numbers are little-endian throughout, written by put16 and put32 and read by Cursor.
 */
#include "support/raw_zip.h"

#include <zlib.h>

#include <stdexcept>

namespace test {

namespace {

// Appends the low byte first, so 0x0021 becomes the bytes 21 00. Bits above the lowest 16 are
// dropped silently.
void put16(std::string& out, std::uint32_t value)
{
    out += static_cast<char>(value & 0xFF);
    out += static_cast<char>((value >> 8) & 0xFF);
}

void put32(std::string& out, std::uint32_t value)
{
    put16(out, value & 0xFFFF);
    put16(out, value >> 16);
}

std::string deflate_raw(std::string_view data)
{
    z_stream stream {};
    // Negative window bits select a bare DEFLATE stream without zlib's header and checksum, which
    // is the form ZIP entries hold. inflate_raw must use the same setting.
    if (deflateInit2(&stream, 6, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("deflateInit2");
    // deflateBound gives room enough for the whole result in a single Z_FINISH call, so any answer
    // but Z_STREAM_END is an error. The surplus is cut off afterwards.
    std::string out(deflateBound(&stream, data.size()), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    if (deflate(&stream, Z_FINISH) != Z_STREAM_END)
        throw std::runtime_error("deflate");
    out.resize(stream.total_out);
    deflateEnd(&stream);
    return out;
}

std::optional<std::string> inflate_raw(std::string_view data)
{
    z_stream stream {};
    if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
        return std::nullopt;
    std::string out;
    char buffer[65536];
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    int result = Z_OK;
    // Each round empties one buffer: 100000 bytes of content arrive as 65536 and then 34464.
    // Truncated input ends the loop too, because inflate reports an error once it can make no
    // progress, and the result is then nothing.
    while (result == Z_OK) {
        stream.next_out = reinterpret_cast<Bytef*>(buffer);
        stream.avail_out = sizeof buffer;
        result = inflate(&stream, Z_NO_FLUSH);
        out.append(buffer, sizeof buffer - stream.avail_out);
    }
    inflateEnd(&stream);
    if (result != Z_STREAM_END)
        return std::nullopt;
    return out;
}

// A bounds-checked reader of little-endian fields. A read past the end returns 0 or an empty
// string, does not move and clears `ok`, which is never set again, so a caller can make a run of
// reads and check `ok` once at the end.
struct Cursor {
    std::string_view bytes;
    std::size_t at;
    bool ok = true;
    std::uint32_t get(std::size_t width)
    {
        if (at + width > bytes.size()) {
            ok = false;
            return 0;
        }
        std::uint32_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[at + i])) << (8 * i);
        at += width;
        return value;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(get(2)); }
    std::uint32_t u32() { return get(4); }
    std::string text(std::size_t length)
    {
        if (at + length > bytes.size()) {
            ok = false;
            return {};
        }
        std::string out(bytes.substr(at, length));
        at += length;
        return out;
    }
};

} // namespace

RawZipEntry raw_file(std::string name, std::string data)
{
    RawZipEntry entry;
    entry.name = std::move(name);
    entry.data = std::move(data);
    entry.made_by_host = UNIX_HOST;
    entry.unix_mode = PLAIN_FILE_MODE;
    return entry;
}

std::string build_raw_zip(std::vector<RawZipEntry> const& entries)
{
    std::string archive;
    std::string central;
    for (auto const& entry : entries) {
        auto const stored = entry.deflate ? deflate_raw(entry.data) : entry.data;
        // The checksum is that of the content before compression, as ZIP defines it.
        auto const crc = entry.crc.value_or(static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<Bytef const*>(entry.data.data()), static_cast<uInt>(entry.data.size()))));
        auto const size = entry.declared_size.value_or(static_cast<std::uint32_t>(entry.data.size()));
        std::uint16_t const method = entry.deflate ? 8 : 0;
        // Where this entry's local header is about to start; it must be taken before anything of
        // the entry is appended, as the central directory points back to it.
        auto const offset = static_cast<std::uint32_t>(archive.size());

        put32(archive, 0x04034b50);
        put16(archive, 20);
        put16(archive, entry.flags);
        put16(archive, method);
        put16(archive, 0);      // time
        // DOS dates hold the day in the low 5 bits and the month in the next 4, counting years
        // from 1980, so this is 1 January 1980.
        put16(archive, 0x0021); // date
        put32(archive, crc);
        // The compressed size is the real one even when the size or checksum is overridden, so the
        // data can still be located.
        put32(archive, static_cast<std::uint32_t>(stored.size()));
        put32(archive, size);
        put16(archive, static_cast<std::uint32_t>(entry.name.size()));
        put16(archive, 0);
        archive += entry.name;
        archive += stored;

        put32(central, 0x02014b50);
        // The host goes into the high byte: host 3 with version 20 gives 0x0314.
        put16(central, (static_cast<std::uint32_t>(entry.made_by_host) << 8) | entry.made_by_version);
        put16(central, 20);
        put16(central, entry.flags);
        put16(central, method);
        put16(central, 0);
        put16(central, 0x0021);
        put32(central, crc);
        std::string extra;
        // The ZIP64 field holds three 64-bit numbers, 24 bytes, in a fixed order: size, compressed
        // size, offset. Each is written as its low half and a zero high half. The local header
        // above keeps its plain 32-bit values and has no such field.
        if (entry.zip64) {
            put16(extra, 0x0001);
            put16(extra, 24);
            put32(extra, size);
            put32(extra, 0);
            put32(extra, static_cast<std::uint32_t>(stored.size()));
            put32(extra, 0);
            put32(extra, offset);
            put32(extra, 0);
        }
        put32(central, entry.zip64 ? 0xFFFFFFFF : static_cast<std::uint32_t>(stored.size()));
        put32(central, entry.zip64 ? 0xFFFFFFFF : size);
        put16(central, static_cast<std::uint32_t>(entry.name.size()));
        put16(central, static_cast<std::uint32_t>(extra.size()));
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        // Mode 0100644 is 0x81A4, so it is stored as 0x81A40000.
        put32(central, entry.unix_mode << 16);
        put32(central, entry.zip64 ? 0xFFFFFFFF : offset);
        central += entry.name;
        central += extra;
    }
    auto const central_offset = static_cast<std::uint32_t>(archive.size());
    archive += central;
    put32(archive, 0x06054b50);
    put16(archive, 0);
    put16(archive, 0);
    put16(archive, static_cast<std::uint32_t>(entries.size()));
    put16(archive, static_cast<std::uint32_t>(entries.size()));
    put32(archive, static_cast<std::uint32_t>(central.size()));
    put32(archive, central_offset);
    put16(archive, 0);
    return archive;
}

std::optional<StoredArchive> parse_raw_zip(std::string_view archive)
{
    if (archive.size() < 22)
        return std::nullopt;
    // Without an archive comment the end record is the last 22 bytes.
    Cursor end { archive, archive.size() - 22 };
    if (end.u32() != 0x06054b50)
        return std::nullopt;
    // Skips the two disk numbers and the count of entries on this disk; the total count follows.
    end.u16();
    end.u16();
    end.u16();
    auto const count = end.u16();
    end.u32();
    auto const central_offset = end.u32();
    StoredArchive parsed;
    parsed.comment_length = end.u16();

    Cursor central { archive, central_offset };
    for (std::uint16_t i = 0; i < count; ++i) {
        StoredEntry entry;
        if (central.u32() != 0x02014b50)
            return std::nullopt;
        entry.made_by = central.u16();
        entry.version_needed = central.u16();
        entry.flags = central.u16();
        entry.method = central.u16();
        entry.dos_time = central.u16();
        entry.dos_date = central.u16();
        entry.crc = central.u32();
        entry.compressed_size = central.u32();
        entry.size = central.u32();
        auto const name_length = central.u16();
        entry.extra_length = central.u16();
        entry.comment_length = central.u16();
        central.u16();
        entry.internal_attributes = central.u16();
        entry.external_attributes = central.u32();
        auto const local_offset = central.u32();
        entry.name = central.text(name_length);
        // The extra field and the comment are read only to step over them, so that the next round
        // starts at the next entry's signature.
        central.text(entry.extra_length);
        central.text(entry.comment_length);

        Cursor local { archive, local_offset };
        if (local.u32() != 0x04034b50)
            return std::nullopt;
        entry.local.version_needed = local.u16();
        entry.local.flags = local.u16();
        entry.local.method = local.u16();
        entry.local.dos_time = local.u16();
        entry.local.dos_date = local.u16();
        entry.local.crc = local.u32();
        entry.local.compressed_size = local.u32();
        entry.local.size = local.u32();
        auto const local_name_length = local.u16();
        entry.local.extra_length = local.u16();
        entry.local.name = local.text(local_name_length);
        local.text(entry.local.extra_length);
        // The length comes from the central directory, so an entry whose local header leaves its
        // sizes at zero can still be read.
        auto const stored = local.text(entry.compressed_size);
        // Covers all the reads of this entry at once. A signature read past the end has already
        // failed above, as 0 matches none.
        if (!central.ok || !local.ok)
            return std::nullopt;
        // Data of a method other than 8 is handed over as stored. The content is not compared with
        // the recorded size or checksum; a test that cares must do so itself.
        if (entry.method == 8) {
            auto inflated = inflate_raw(stored);
            if (!inflated)
                return std::nullopt;
            entry.data = std::move(*inflated);
        } else {
            entry.data = stored;
        }
        parsed.entries.push_back(std::move(entry));
    }
    return parsed;
}

} // namespace test
