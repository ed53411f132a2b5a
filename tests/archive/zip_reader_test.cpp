#include "archive/zip_directory.h"
#include "archive/zip_reader.h"
#include "support/raw_zip.h"
#include "support/temp_dir.h"

#include "support/fifo.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>

namespace {

using archive::ZipReader;

TEST(EntryNameText, KeepsUtf8AndReadsAnythingElseAsCodePage437)
{
    struct Case {
        std::string_view raw;
        std::string_view text;
    };
    Case const cases[] = {
        { "content/a.png", "content/a.png" },
        { "content/caf\xC3\xA9.png", "content/caf\xC3\xA9.png" },      // UTF-8 stays
        { "content/caf\x82.png", "content/caf\xC3\xA9.png" },          // CP437 0x82 is é
        { "\x81\x9C\xE1\xFF", "\xC3\xBC\xC2\xA3\xC3\x9F\xC2\xA0" },    // ü £ ß and no-break space
        { "\xC3\xA9\x82", "\xE2\x94\x9C\xE2\x8C\x90\xC3\xA9" },        // one bad byte: all CP437
        { "\xED\xA0\x80", "\xCF\x86\xC3\xA1\xC3\x87" },                // an encoded surrogate is not UTF-8
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(archive::entry_name_text(c.raw), c.text);
    }
}

class ZipReaderTest : public ::testing::Test {
protected:
    test::TempDir temp;

    ZipReader open(std::vector<test::RawZipEntry> const& entries)
    {
        test::write_file(temp / "a.zip", test::build_raw_zip(entries));
        auto reader = ZipReader::open(temp / "a.zip");
        EXPECT_TRUE(reader) << (reader ? "" : reader.error().message);
        return std::move(reader.value());
    }
};

TEST_F(ZipReaderTest, GivesRawNamesDeclaredSizesAndUnixModes)
{
    auto dos = test::raw_file("content/caf\x82.png", "hello");
    dos.made_by_host = 0;
    dos.unix_mode = 0xFFFF; // not a mode on this host
    auto link = test::raw_file("content/link", "../../x");
    link.unix_mode = test::SYMLINK_MODE;
    auto lying = test::raw_file("content/b", "0123456789");
    lying.declared_size = 3;
    auto const reader = open({ dos, link, lying });
    ASSERT_EQ(reader.entry_count(), 3u);

    auto const first = reader.entry(0);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->raw_name, "content/caf\x82.png");
    EXPECT_EQ(first->declared_size, 5u);
    EXPECT_FALSE(first->unix_mode);

    auto const second = reader.entry(1);
    ASSERT_TRUE(second && second->unix_mode);
    EXPECT_TRUE(archive::is_link_mode(*second->unix_mode));
    EXPECT_FALSE(archive::is_link_mode(test::PLAIN_FILE_MODE));

    EXPECT_EQ(reader.entry(2)->declared_size, 3u);
    EXPECT_FALSE(reader.entry(3));
}

TEST_F(ZipReaderTest, ReadsDataOnlyWhenItIsWhatTheEntryDeclares)
{
    auto good = test::raw_file("good", std::string(100000, 'z'));
    auto stored = test::raw_file("stored", "plain bytes");
    stored.deflate = false;
    auto bad_crc = test::raw_file("bad-crc", "hello");
    bad_crc.crc = 1234;
    auto longer = test::raw_file("longer", std::string(1 << 20, 'z'));
    longer.declared_size = 10;
    auto shorter = test::raw_file("shorter", "hello");
    shorter.declared_size = 50;
    auto encrypted = test::raw_file("encrypted", "hello");
    encrypted.flags = test::ENCRYPTED_FLAG;
    auto const reader = open({ good, stored, bad_crc, longer, shorter, encrypted });

    EXPECT_EQ(reader.read(0, 100000).value_or(""), std::string(100000, 'z'));
    EXPECT_EQ(reader.read(1, 11).value_or(""), "plain bytes");
    // A limit below the data's size gives an overflow after the limit and one byte.
    auto const over_limit = reader.read(0, 99999);
    ASSERT_FALSE(over_limit);
    EXPECT_EQ(over_limit.error().kind, ZipReader::ReadError::Kind::Overflow);

    struct Case {
        std::uint64_t index;
        std::uint64_t limit;
        ZipReader::ReadError::Kind kind;
    };
    Case const refused[] = {
        { 2, 5, ZipReader::ReadError::Kind::Damaged },
        { 3, 10, ZipReader::ReadError::Kind::Overflow },
        { 4, 50, ZipReader::ReadError::Kind::Damaged },
        { 5, 5, ZipReader::ReadError::Kind::Damaged },
    };
    for (auto const& c : refused) {
        SCOPED_TRACE(c.index);
        auto const data = reader.read(c.index, c.limit);
        ASSERT_FALSE(data);
        EXPECT_EQ(data.error().kind, c.kind);
        if (c.kind == ZipReader::ReadError::Kind::Damaged) {
            EXPECT_FALSE(data.error().message.empty());
        }
    }
}

TEST_F(ZipReaderTest, TellsAMissingFileFromOneThatIsNoArchive)
{
    auto const missing = ZipReader::open(temp / "missing.zip");
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error().stage, ZipReader::OpenError::Stage::File);
    EXPECT_NE(missing.error().message.find("No such file"), std::string::npos) << missing.error().message;

    test::write_file(temp / "text.zip", "just some text, not an archive at all");
    auto const not_archive = ZipReader::open(temp / "text.zip");
    ASSERT_FALSE(not_archive);
    EXPECT_EQ(not_archive.error().stage, ZipReader::OpenError::Stage::Archive);
    EXPECT_FALSE(not_archive.error().message.empty());

    // A FIFO is refused at once rather than waited on for a writer that never comes.
    auto const fifo = temp / "pipe.zip";
    test::make_fifo(fifo);
    auto const piped = test::without_waiting_on(fifo, [&] { return ZipReader::open(fifo); });
    ASSERT_TRUE(piped);
    ASSERT_FALSE(*piped);
    EXPECT_EQ(piped->error().stage, ZipReader::OpenError::Stage::File);
    EXPECT_EQ(piped->error().message, "Not a regular file");
    std::filesystem::create_directory(temp / "folder.zip");
    auto const folder = ZipReader::open(temp / "folder.zip");
    ASSERT_FALSE(folder);
    EXPECT_EQ(folder.error().message, "Is a directory (os error 21)");
}

TEST(ZipReaderBytes, ReadsAnArchiveHeldInMemoryAndRefusesOtherBytes)
{
    auto longer = test::raw_file("longer", std::string(1000, 'z'));
    longer.declared_size = 10;
    auto const bytes = test::build_raw_zip({ test::raw_file("mods/a/mod.json", "{}"), longer });
    auto const reader = ZipReader::open_bytes(bytes);
    ASSERT_TRUE(reader) << reader.error().message;
    ASSERT_EQ(reader->entry_count(), 2u);
    EXPECT_EQ(reader->entry(0)->raw_name, "mods/a/mod.json");
    EXPECT_EQ(reader->read(0, 2).value_or("?"), "{}");
    // Data longer than declared but within the limit: damaged, and said so the right way round.
    auto const lie = reader->read(1, 5000);
    ASSERT_FALSE(lie);
    EXPECT_EQ(lie.error().kind, ZipReader::ReadError::Kind::Damaged);
    EXPECT_NE(lie.error().message.find("more data"), std::string::npos) << lie.error().message;

    auto const refused = ZipReader::open_bytes("just some text, not an archive");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().stage, ZipReader::OpenError::Stage::Archive);
    EXPECT_FALSE(refused.error().message.empty());
}

std::string little_endian(std::uint64_t value, int width)
{
    std::string bytes;
    for (int i = 0; i < width; ++i)
        bytes += static_cast<char>((value >> (8 * i)) & 0xFF);
    return bytes;
}

// The end record of a directory of `count` entries and `size` bytes at `offset`.
std::string end_record(std::uint64_t count, std::uint64_t size, std::uint64_t offset, std::string const& comment = "",
    std::uint16_t disk = 0)
{
    return little_endian(0x06054b50, 4) + little_endian(disk, 2) + little_endian(0, 2) + little_endian(count, 2)
        + little_endian(count, 2) + little_endian(size, 4) + little_endian(offset, 4) + little_endian(comment.size(), 2)
        + comment;
}

// The ZIP64 end record, at `at`, and its locator after it.
std::string zip64_records(std::uint64_t count, std::uint64_t size, std::uint64_t offset, std::uint64_t at)
{
    return little_endian(0x06064b50, 4) + little_endian(44, 8) + little_endian(45, 2) + little_endian(45, 2)
        + little_endian(0, 4) + little_endian(0, 4) + little_endian(count, 8) + little_endian(count, 8)
        + little_endian(size, 8) + little_endian(offset, 8) //
        + little_endian(0x07064b50, 4) + little_endian(0, 4) + little_endian(at, 8) + little_endian(1, 4);
}

// An archive without its end record: the entries' local headers and data, and their directory.
struct ArchiveParts {
    std::string body;
    std::string directory;
};

ArchiveParts parts_of(std::vector<test::RawZipEntry> const& entries)
{
    auto const whole = test::build_raw_zip(entries);
    auto const stored = test::parse_raw_zip(whole);
    std::size_t directory_size = 0;
    for (auto const& entry : stored.value().entries)
        directory_size += 46 + entry.name.size();
    auto const without_end = whole.substr(0, whole.size() - 22);
    return { without_end.substr(0, without_end.size() - directory_size), without_end.substr(without_end.size() - directory_size) };
}

// Every entry's stored name in order, or the first refusal (of the opening or of an entry).
std::string names_or_refusal(std::string const& bytes)
{
    auto reader = ZipReader::open_bytes(bytes);
    if (!reader)
        return reader.error().message;
    std::string names;
    for (std::uint64_t index = 0; index < reader->entry_count(); ++index) {
        auto const entry = reader->entry(index);
        if (!entry)
            return entry.error();
        names += entry->raw_name + "|";
    }
    return names;
}

TEST(ZipEndRecords, AnArchiveIsReadOneWayOrRefused)
{
    // Two directories over the same data, whose names are as long: each would read without the other.
    auto const real = parts_of({ test::raw_file("content/a.png", "aaaa"), test::raw_file("content/b.png", "bbbb") });
    auto const other = parts_of({ test::raw_file("content/x.dll", "aaaa"), test::raw_file("content/b.png", "bbbb") });
    ASSERT_EQ(real.body.size(), other.body.size());
    auto const at = real.body.size();
    auto const size = real.directory.size();
    auto const after = at + size; // where the end records begin
    auto const archive = real.body + real.directory;
    // The other directory and its end record, placed `at_second`.
    auto const second = [&](std::uint64_t at_second) {
        return other.directory + end_record(2, other.directory.size(), at_second);
    };
    auto const wide = end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    auto const both = "content/a.png|content/b.png|";

    struct Case {
        char const* what;
        std::string archive;
        std::string read;
    };
    Case const cases[] = {
        { "one end record", archive + end_record(2, size, at), both },
        { "with a comment and bytes after it", archive + end_record(2, size, at, "made by hand") + "\r\n", both },
        { "ZIP64 records the end record defers to", archive + zip64_records(2, size, at, after) + wide, both },
        { "a second directory in the end record's comment", archive + end_record(2, size, at, second(after + 22)),
            archive::UNCLEAR_END_RECORDS },
        { "a second directory after the end record", archive + end_record(2, size, at) + second(after + 22),
            archive::UNCLEAR_END_RECORDS },
        { "ZIP64 records that count otherwise than the end record",
            archive + zip64_records(2, size, at, after) + end_record(1, 0xFFFFFFFF, 0xFFFFFFFF), archive::UNCLEAR_END_RECORDS },
        { "ZIP64 records that place the directory elsewhere",
            archive + zip64_records(2, size - 1, at + 1, after) + end_record(0xFFFF, 0xFFFFFFFF, at), archive::UNCLEAR_END_RECORDS },
        { "ZIP64 records that agree on a place where no directory begins",
            archive + zip64_records(2, size - 1, at + 1, after) + wide, archive::DAMAGED_LIST },
        // A reader that allows for data before the archive takes the last end record, and finds the
        // other list; one that takes the offsets as they stand finds the first.
        { "a byte before the archive, and a second directory whose end record allows for it",
            "X" + real.body + real.directory + end_record(2, size, 1 + at) + other.directory
                + end_record(2, other.directory.size(), after + 22),
            archive::UNCLEAR_END_RECORDS },
        { "a second directory after the end record, whose comment runs past the archive's end",
            archive + end_record(2, size, at) + other.directory
                + end_record(2, other.directory.size(), after + 22, "cut").substr(0, 22),
            archive::UNCLEAR_END_RECORDS },
        { "a directory made for data before the archive, then the archive's own",
            "X" + real.body + other.directory + end_record(2, other.directory.size(), at) + real.directory
                + end_record(2, size, 1 + after + 22),
            both },
        { "a gap between the directory and the end record", archive + "gap!" + end_record(2, size, at),
            archive::UNCLEAR_END_RECORDS },
        { "data before the archive", "X" + archive + end_record(2, size, at), archive::UNCLEAR_END_RECORDS },
        { "an end record that counts fewer entries", archive + end_record(1, size, at), archive::DAMAGED_LIST },
        { "an end record that counts more entries", archive + end_record(3, size, at), archive::DAMAGED_LIST },
        { "part of a split archive", archive + end_record(2, size, at, "", 1), archive::SPLIT_ARCHIVE },
        { "an end record cut short", archive + end_record(2, size, at, "made by hand").substr(0, 30), archive::NOT_AN_ARCHIVE },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(names_or_refusal(c.archive), c.read);
    }
}

// A file whose data ends in what looks like an archive's last records (a stored archive, or bytes
// that happen to match) is only data: a ZIP64 locator counts where it leads to a ZIP64 end record.
TEST(ZipEndRecords, RecordsInsideAFilesDataAreOnlyData)
{
    auto const locator_to = [](std::uint64_t at) {
        return little_endian(0x07064b50, 4) + little_endian(0, 4) + little_endian(at, 8) + little_endian(1, 4);
    };
    auto const wide = end_record(0xFFFF, 0xFFFFFFFF, 0xFFFFFFFF);
    struct Case {
        char const* what;
        std::string tail;
    };
    Case const cases[] = {
        { "a locator that leads nowhere, and an end record", locator_to(0) + wide },
        { "the last records of a ZIP64 archive", zip64_records(1, 60, 0, 0) + wide },
        { "an empty archive's end record", end_record(0, 0, 0) },
        { "the end of an archive of one file", test::build_raw_zip({ test::raw_file("inner.txt", "inner") }) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto look_alike = test::raw_file("content/data.bin", "some data, then " + c.tail);
        look_alike.deflate = false;
        auto const bytes = test::build_raw_zip({ test::raw_file("content/a.png", "aaaa"), look_alike });
        EXPECT_EQ(names_or_refusal(bytes), "content/a.png|content/data.bin|");
        auto const reader = ZipReader::open_bytes(bytes);
        ASSERT_TRUE(reader);
        EXPECT_EQ(reader->read(1, 1000).value_or("?"), "some data, then " + c.tail);
    }
}

// An entry's data lies between its local header and the directory; data said to run on into the
// directory would be read from it.
TEST(ZipEndRecords, AnEntrysDataMayNotRunIntoTheDirectory)
{
    // The entry's data, and the directory's first four bytes (its signature): checksum and size
    // are those of all eight bytes, so only the bound tells them apart.
    std::string const signature = little_endian(0x02014b50, 4);
    auto crc_of = [](std::string const& data) {
        return static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<Bytef const*>(data.data()), static_cast<uInt>(data.size())));
    };
    auto entry = test::raw_file("content/a.txt", "data");
    entry.deflate = false;
    entry.declared_size = 8;
    entry.crc = crc_of("data" + signature);
    auto running_on = test::build_raw_zip({ entry });
    auto const directory = running_on.size() - 22 - (46 + entry.name.size());
    running_on.replace(directory + 20, 4, little_endian(8, 4));
    // An empty entry whose local header says its name runs past the directory's start.
    auto empty = test::raw_file("content/a.txt", "");
    empty.deflate = false;
    auto header_past = test::build_raw_zip({ empty });
    header_past.replace(26, 2, little_endian(50, 2));

    for (auto const& bytes : { running_on, header_past }) {
        auto const reader = ZipReader::open_bytes(bytes);
        ASSERT_TRUE(reader) << reader.error().message;
        auto const data = reader->read(0, 100);
        ASSERT_FALSE(data) << *data;
        EXPECT_EQ(data.error().message, archive::DAMAGED_HEADER);
    }
}

TEST(ZipEndRecords, NamesAreTheStoredBytesNulsAndAll)
{
    auto zip64 = test::raw_file("content/wide.png", "wide");
    zip64.zip64 = true;
    auto const bytes = test::build_raw_zip({ test::raw_file(std::string("content/a\0.png", 14), "1"),
        test::raw_file("content/a .png", "2"), test::raw_file(std::string("content/b.png\0", 14), "3"), zip64 });
    auto const reader = ZipReader::open_bytes(bytes);
    ASSERT_TRUE(reader) << reader.error().message;
    ASSERT_EQ(reader->entry_count(), 4u);
    std::string const names[] = { std::string("content/a\0.png", 14), "content/a .png", std::string("content/b.png\0", 14),
        "content/wide.png" };
    for (std::uint64_t index = 0; index < 4; ++index) {
        SCOPED_TRACE(index);
        EXPECT_EQ(reader->entry(index)->raw_name, names[index]);
        EXPECT_EQ(reader->read(index, 100).value_or("?"), std::string(index == 3 ? "wide" : std::to_string(index + 1)));
    }
    EXPECT_EQ(reader->entry(3)->declared_size, 4u);
}

// Archives damaged at random, byte by byte: each is refused or read as it declares, never past
// its own bytes (the sanitizers watch the reading).
TEST(ZipEndRecords, DamagedArchivesAreRefusedOrReadAsTheyDeclare)
{
    auto zip64 = test::raw_file("content/wide.png", std::string(3000, 'w'));
    zip64.zip64 = true;
    auto stored = test::raw_file("content/stored.txt", "plain");
    stored.deflate = false;
    auto const intact = test::build_raw_zip({ test::raw_file("content/a.png", std::string(5000, 'a')), stored, zip64 });
    std::mt19937 random(20261218);
    int read = 0;
    for (int round = 0; round < 2000; ++round) {
        auto bytes = intact;
        auto const changes = 1 + random() % 4;
        for (unsigned i = 0; i < changes; ++i)
            bytes[random() % bytes.size()] = static_cast<char>(random());
        if (round % 7 == 0)
            bytes.resize(random() % bytes.size());
        auto const reader = ZipReader::open_bytes(bytes);
        if (!reader)
            continue;
        for (std::uint64_t index = 0; index < std::min<std::uint64_t>(reader->entry_count(), 10); ++index) {
            auto const entry = reader->entry(index);
            if (!entry)
                break;
            auto const data = reader->read(index, 1 << 16);
            if (data) {
                ++read;
                EXPECT_EQ(data->size(), entry->declared_size) << round;
            }
        }
    }
    // Most changes fall in data that is not read, or in fields that are passed over.
    EXPECT_GT(read, 500);
}

} // namespace
