#include "archive/zip_directory.h"

#include <algorithm>
#include <iterator>
#include <optional>
#include <string_view>

namespace archive {

namespace {

constexpr std::uint32_t END_SIGNATURE = 0x06054b50;
constexpr std::uint32_t ZIP64_END_SIGNATURE = 0x06064b50;
constexpr std::uint32_t ZIP64_LOCATOR_SIGNATURE = 0x07064b50;
constexpr std::uint32_t ENTRY_SIGNATURE = 0x02014b50;
constexpr std::uint32_t LOCAL_SIGNATURE = 0x04034b50;
constexpr std::uint64_t LOCAL_SIZE = 30; // without name and extra field
constexpr std::uint64_t END_SIZE = 22; // without the comment
constexpr std::uint64_t MAX_COMMENT = 0xFFFF;
constexpr std::uint64_t LOCATOR_SIZE = 20;
constexpr std::uint64_t ZIP64_END_SIZE = 56; // without its extensible data
// The ZIP64 end record's size field counts neither itself nor the signature before it.
constexpr std::uint64_t ZIP64_END_LEAD = 12;
constexpr std::uint64_t ENTRY_SIZE = 46; // without name, extra field and comment
constexpr std::uint16_t ZIP64_EXTRA = 0x0001;
// A field at its largest value sends the reader to the ZIP64 record or extra field for it.
constexpr std::uint16_t WIDE16 = 0xFFFF;
constexpr std::uint32_t WIDE32 = 0xFFFFFFFF;
// The directory is read a block at a time rather than whole: it is as large as the archive says.
constexpr std::uint64_t BLOCK = 64 << 10;

// Little-endian fields one after another; a read past the end gives 0 and marks the fields bad.
class Fields {
public:
    explicit Fields(std::string_view bytes)
        : m_bytes(bytes)
    { }

    std::uint64_t number(std::size_t width)
    {
        if (m_bytes.size() - m_at < width) {
            m_ok = false;
            m_at = m_bytes.size();
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i)
            value |= std::uint64_t(static_cast<unsigned char>(m_bytes[m_at + i])) << (8 * i);
        m_at += width;
        return value;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(number(2)); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(number(4)); }
    std::uint64_t u64() { return number(8); }
    void skip(std::size_t width) { (void)bytes(width); }
    std::string_view bytes(std::size_t length)
    {
        if (m_bytes.size() - m_at < length) {
            m_ok = false;
            m_at = m_bytes.size();
            return {};
        }
        auto const taken = m_bytes.substr(m_at, length);
        m_at += length;
        return taken;
    }
    [[nodiscard]] bool ok() const { return m_ok; }
    [[nodiscard]] std::size_t left() const { return m_bytes.size() - m_at; }

private:
    std::string_view m_bytes;
    std::size_t m_at = 0;
    bool m_ok = true;
};

// The fields of the classic end record, after its signature.
struct EndRecord {
    std::uint16_t disk = 0;
    std::uint16_t directory_disk = 0;
    std::uint16_t disk_count = 0;
    std::uint16_t count = 0;
    std::uint32_t size = 0;
    std::uint32_t offset = 0;
};

// Where the directory lies, and where the end records after it begin.
struct Found {
    DirectoryPlace place;
    std::uint64_t records_start = 0;
};

// The place the ZIP64 records give, which the classic end record must not contradict.
std::expected<Found, std::string> zip64_place(EndRecord const& end, std::uint64_t locator_offset,
    std::string_view locator_bytes, ReadAt const& read_at)
{
    Fields locator(locator_bytes);
    locator.skip(4);
    auto const record_disk = locator.u32();
    auto const record_offset = locator.u64();
    auto const disks = locator.u32();
    // Writers put 0 or 1 for the number of disks of a whole archive.
    if (record_disk != 0 || disks > 1)
        return std::unexpected(SPLIT_ARCHIVE);
    if (record_offset > locator_offset || locator_offset - record_offset < ZIP64_END_SIZE)
        return std::unexpected(UNCLEAR_END_RECORDS);
    std::string bytes(ZIP64_END_SIZE, '\0');
    if (auto read = read_at(record_offset, bytes); !read)
        return std::unexpected(read.error());
    Fields record(bytes);
    if (record.u32() != ZIP64_END_SIGNATURE)
        return std::unexpected(UNCLEAR_END_RECORDS);
    // The record ends where the locator begins: nothing lies between them.
    if (record.u64() != locator_offset - record_offset - ZIP64_END_LEAD)
        return std::unexpected(UNCLEAR_END_RECORDS);
    record.skip(4); // versions
    auto const disk = record.u32();
    auto const directory_disk = record.u32();
    auto const disk_count = record.u64();
    DirectoryPlace place;
    place.count = record.u64();
    place.size = record.u64();
    place.offset = record.u64();
    if (disk != 0 || directory_disk != 0 || disk_count != place.count)
        return std::unexpected(SPLIT_ARCHIVE);
    auto const agrees = [](std::uint64_t classic, std::uint64_t wide_mark, std::uint64_t wide) {
        return classic == wide_mark || classic == wide;
    };
    if (!agrees(end.disk, WIDE16, 0) || !agrees(end.directory_disk, WIDE16, 0) || !agrees(end.disk_count, WIDE16, place.count)
        || !agrees(end.count, WIDE16, place.count) || !agrees(end.size, WIDE32, place.size)
        || !agrees(end.offset, WIDE32, place.offset))
        return std::unexpected(UNCLEAR_END_RECORDS);
    return Found { place, record_offset };
}

// One end record as a reader takes it: with the ZIP64 records that its locator leads to, when it
// leads to any, else as a classic record alone.
struct Reading {
    std::uint64_t at = 0; // of the classic end record, in the archive
    EndRecord fields;
    bool comment_fits = false;
    bool zip64 = false;
    bool zip64_where_stated = false; // the ZIP64 end record lies where the locator says
    DirectoryPlace place;
    std::uint64_t records_start = 0; // where the directory should end
};

// Whether a ZIP64 end record begins at `offset`.
std::expected<bool, std::string> zip64_record_at(
    std::uint64_t offset, std::uint64_t locator_offset, ReadAt const& read_at)
{
    if (offset > locator_offset || locator_offset - offset < ZIP64_END_SIZE)
        return false;
    std::string signature(4, '\0');
    if (auto read = read_at(offset, signature); !read)
        return std::unexpected(read.error());
    return Fields(signature).u32() == ZIP64_END_SIGNATURE;
}

std::expected<Reading, std::string> read_end_record(
    std::string_view tail, std::uint64_t tail_start, std::size_t at, ReadAt const& read_at)
{
    Reading reading;
    reading.at = tail_start + at;
    Fields record(tail.substr(at, END_SIZE));
    record.skip(4);
    auto& fields = reading.fields;
    fields.disk = record.u16();
    fields.directory_disk = record.u16();
    fields.disk_count = record.u16();
    fields.count = record.u16();
    fields.size = record.u32();
    fields.offset = record.u32();
    reading.comment_fits = at + END_SIZE + record.u16() <= tail.size();
    reading.place = { fields.offset, fields.size, fields.count };
    reading.records_start = reading.at;
    if (at < LOCATOR_SIZE)
        return reading;
    Fields locator(tail.substr(at - LOCATOR_SIZE, LOCATOR_SIZE));
    if (locator.u32() != ZIP64_LOCATOR_SIGNATURE)
        return reading;
    locator.skip(4);
    auto const stated = locator.u64();
    // Bytes that only look like a locator (in a file's data, say) lead to no ZIP64 record: the
    // record is where the locator says, or, for readers that allow for data before the archive,
    // right before the locator.
    auto const locator_offset = reading.at - LOCATOR_SIZE;
    auto where_stated = zip64_record_at(stated, locator_offset, read_at);
    if (!where_stated)
        return std::unexpected(where_stated.error());
    auto record_offset = stated;
    if (!*where_stated) {
        record_offset = locator_offset - std::min(locator_offset, ZIP64_END_SIZE);
        auto before = zip64_record_at(record_offset, locator_offset, read_at);
        if (!before)
            return std::unexpected(before.error());
        if (!*before)
            return reading;
    }
    std::string bytes(ZIP64_END_SIZE, '\0');
    if (auto read = read_at(record_offset, bytes); !read)
        return std::unexpected(read.error());
    Fields wide(bytes);
    wide.skip(4 + 8 + 4 + 4 + 4 + 8); // signature, size, versions, disks, entries on this disk
    reading.place.count = wide.u64();
    reading.place.size = wide.u64();
    reading.place.offset = wide.u64();
    reading.zip64 = true;
    reading.zip64_where_stated = *where_stated;
    reading.records_start = record_offset;
    return reading;
}

// Whether the directory fits before the records, allowing for data before the archive.
bool fits_before_its_records(Reading const& reading)
{
    auto const& place = reading.place;
    return place.size <= reading.records_start && place.offset <= reading.records_start - place.size;
}

// Whether a reader that takes the offsets as they stand finds a list of files there.
std::expected<bool, std::string> lists_files_where_it_says(Reading const& reading, ReadAt const& read_at)
{
    auto const& place = reading.place;
    if (!reading.comment_fits || (reading.zip64 && !reading.zip64_where_stated) || place.count == 0
        || place.size < ENTRY_SIZE || !fits_before_its_records(reading))
        return false;
    std::string signature(4, '\0');
    if (auto read = read_at(place.offset, signature); !read)
        return std::unexpected(read.error());
    return Fields(signature).u32() == ENTRY_SIGNATURE;
}

// Where the taken end record places the directory, which must be said one way only and lie right
// before the records, with nothing before the archive.
std::expected<DirectoryPlace, std::string> place_of(
    Reading const& reading, std::string_view tail, std::uint64_t tail_start, ReadAt const& read_at)
{
    // The end record of an archive cut short within its comment.
    if (!reading.comment_fits)
        return std::unexpected(NOT_AN_ARCHIVE);
    auto const& fields = reading.fields;
    Found found { { fields.offset, fields.size, fields.count }, reading.at };
    if (reading.zip64) {
        // Found only before the locator, not where it says: data before the archive moved it.
        if (!reading.zip64_where_stated)
            return std::unexpected(UNCLEAR_END_RECORDS);
        auto wide = zip64_place(fields, reading.at - LOCATOR_SIZE,
            tail.substr(reading.at - tail_start - LOCATOR_SIZE, LOCATOR_SIZE), read_at);
        if (!wide)
            return std::unexpected(wide.error());
        found = *wide;
    } else if (fields.disk != 0 || fields.directory_disk != 0 || fields.disk_count != fields.count) {
        return std::unexpected(SPLIT_ARCHIVE);
    }
    // The directory ends where the end records begin: a gap could hold another directory, and
    // data put before the archive moves every offset it gives.
    auto const& place = found.place;
    if (place.offset > found.records_start || found.records_start - place.offset != place.size)
        return std::unexpected(UNCLEAR_END_RECORDS);
    // Each entry takes at least its fixed fields.
    if (place.count > place.size / ENTRY_SIZE)
        return std::unexpected(DAMAGED_LIST);
    return place;
}

// The directory's bytes from front to back.
class DirectoryBytes {
public:
    DirectoryBytes(DirectoryPlace const& place, ReadAt const& read_at)
        : m_read_at(read_at)
        , m_next(place.offset)
        , m_end(place.offset + place.size)
    { }

    // The next `length` bytes, valid until the next call.
    std::expected<std::string_view, std::string> take(std::size_t length)
    {
        if (m_buffer.size() - m_used < length) {
            m_buffer.erase(0, m_used);
            m_used = 0;
            auto const more = std::min<std::uint64_t>(std::max<std::uint64_t>(length - m_buffer.size(), BLOCK), m_end - m_next);
            if (m_buffer.size() + more < length)
                return std::unexpected(DAMAGED_LIST);
            auto const kept = m_buffer.size();
            m_buffer.resize(kept + more);
            if (auto read = m_read_at(m_next, std::span<char>(m_buffer).subspan(kept)); !read)
                return std::unexpected(read.error());
            m_next += more;
        }
        auto const taken = std::string_view(m_buffer).substr(m_used, length);
        m_used += length;
        return taken;
    }

    [[nodiscard]] bool finished() const { return m_next == m_end && m_used == m_buffer.size(); }

private:
    ReadAt const& m_read_at;
    std::uint64_t m_next;
    std::uint64_t m_end;
    std::string m_buffer;
    std::size_t m_used = 0;
};

struct Wide {
    std::uint64_t size;
    std::uint64_t compressed_size;
    std::uint64_t local_offset;
    std::uint32_t disk;
};

// The values the ZIP64 extra field holds for the fields at their largest, in the order it holds them.
std::optional<Wide> widen(Wide narrow, std::string_view extra)
{
    bool const wide_size = narrow.size == WIDE32;
    bool const wide_compressed = narrow.compressed_size == WIDE32;
    bool const wide_offset = narrow.local_offset == WIDE32;
    bool const wide_disk = narrow.disk == WIDE16;
    if (!wide_size && !wide_compressed && !wide_offset && !wide_disk)
        return narrow;
    Fields fields(extra);
    while (fields.left() >= 4) {
        auto const id = fields.u16();
        auto data = fields.bytes(fields.u16());
        if (!fields.ok())
            break;
        if (id != ZIP64_EXTRA)
            continue;
        Fields values(data);
        auto wide = narrow;
        if (wide_size)
            wide.size = values.u64();
        if (wide_compressed)
            wide.compressed_size = values.u64();
        if (wide_offset)
            wide.local_offset = values.u64();
        if (wide_disk)
            wide.disk = values.u32();
        if (!values.ok())
            return std::nullopt;
        return wide;
    }
    return std::nullopt;
}

} // namespace

std::expected<DirectoryPlace, std::string> find_directory(std::uint64_t archive_size, ReadAt const& read_at)
{
    if (archive_size < END_SIZE)
        return std::unexpected(NOT_AN_ARCHIVE);
    // The end record with the longest comment, and room for the ZIP64 locator before it.
    auto const tail_size = std::min(archive_size, LOCATOR_SIZE + END_SIZE + MAX_COMMENT);
    auto const tail_start = archive_size - tail_size;
    std::string tail(tail_size, '\0');
    if (auto read = read_at(tail_start, tail); !read)
        return std::unexpected(read.error());
    // Every end record of the tail, from the back.
    std::vector<Reading> readings;
    auto const lowest = tail_size > END_SIZE + MAX_COMMENT ? tail_size - END_SIZE - MAX_COMMENT : 0;
    for (auto at = tail_size - END_SIZE + 1; at-- > lowest;) {
        if (Fields(std::string_view(tail).substr(at, 4)).u32() != END_SIGNATURE)
            continue;
        auto reading = read_end_record(tail, tail_start, at, read_at);
        if (!reading)
            return std::unexpected(reading.error());
        readings.push_back(*reading);
    }
    // Readers look for the end record from the back, and allow for data put before the archive (a
    // program it was appended to): the last record whose directory fits before it is the one they
    // read, every offset moved by what lies before. That is the one taken here, and only when
    // nothing lies before. Bytes after its comment are passed over, as other readers pass them over.
    auto const taken = std::ranges::find_if(readings, fits_before_its_records);
    if (taken == readings.end())
        return std::unexpected(NOT_AN_ARCHIVE);
    // A reader that goes from the front takes the first record whose directory is where it says,
    // so an earlier one that lists files there would have it read another list.
    for (auto earlier = std::next(taken); earlier != readings.end(); ++earlier) {
        auto listed = lists_files_where_it_says(*earlier, read_at);
        if (!listed)
            return std::unexpected(listed.error());
        if (*listed)
            return std::unexpected(UNCLEAR_END_RECORDS);
    }
    return place_of(*taken, tail, tail_start, read_at);
}

std::expected<std::vector<DirectoryEntry>, std::string> read_directory(DirectoryPlace const& place, ReadAt const& read_at)
{
    DirectoryBytes bytes(place, read_at);
    std::vector<DirectoryEntry> entries;
    entries.reserve(place.count);
    for (std::uint64_t index = 0; index < place.count; ++index) {
        auto fixed = bytes.take(ENTRY_SIZE);
        if (!fixed)
            return std::unexpected(fixed.error());
        Fields fields(*fixed);
        if (fields.u32() != ENTRY_SIGNATURE)
            return std::unexpected(DAMAGED_LIST);
        DirectoryEntry entry;
        entry.made_by = fields.u16();
        fields.skip(2); // version needed
        entry.flags = fields.u16();
        entry.method = fields.u16();
        fields.skip(4); // time and date
        entry.crc = fields.u32();
        Wide narrow {};
        narrow.compressed_size = fields.u32();
        narrow.size = fields.u32();
        auto const name_length = fields.u16();
        auto const extra_length = fields.u16();
        auto const comment_length = fields.u16();
        narrow.disk = fields.u16();
        fields.skip(2); // internal attributes
        entry.external_attributes = fields.u32();
        narrow.local_offset = fields.u32();
        auto variable = bytes.take(std::size_t(name_length) + extra_length + comment_length);
        if (!variable)
            return std::unexpected(variable.error());
        entry.name = variable->substr(0, name_length);
        auto const wide = widen(narrow, variable->substr(name_length, extra_length));
        if (!wide)
            return std::unexpected(DAMAGED_LIST);
        if (wide->disk != 0)
            return std::unexpected(SPLIT_ARCHIVE);
        entry.size = wide->size;
        entry.compressed_size = wide->compressed_size;
        entry.local_offset = wide->local_offset;
        entries.push_back(std::move(entry));
    }
    if (!bytes.finished())
        return std::unexpected(DAMAGED_LIST);
    return entries;
}

std::expected<std::uint64_t, std::string> find_entry_data(
    DirectoryEntry const& entry, DirectoryPlace const& place, ReadAt const& read_at)
{
    if (entry.local_offset > place.offset || place.offset - entry.local_offset < LOCAL_SIZE)
        return std::unexpected(DAMAGED_HEADER);
    std::string header(LOCAL_SIZE, '\0');
    if (auto read = read_at(entry.local_offset, header); !read)
        return std::unexpected(read.error());
    Fields fields(header);
    if (fields.u32() != LOCAL_SIGNATURE)
        return std::unexpected(DAMAGED_HEADER);
    // Only the lengths of the local name and extra field are taken from here: every other field
    // is the directory's.
    fields.skip(22);
    auto const start = entry.local_offset + LOCAL_SIZE + fields.u16() + fields.u16();
    if (start > place.offset || place.offset - start < entry.compressed_size)
        return std::unexpected(DAMAGED_HEADER);
    return start;
}

} // namespace archive
