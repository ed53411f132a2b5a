#include "archive/zip_reader.h"
#include "support/raw_zip.h"
#include "support/temp_dir.h"

#include "support/fifo.h"

#include <gtest/gtest.h>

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

} // namespace
