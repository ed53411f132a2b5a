/*
 * Builds archives in memory with the writer, then checks them field by field through a raw parser,
 * against a second build and against the promised size bound. The shared helper adds the files in
 * order and finishes once; refusals are tested on writers driven by hand, as the helper expects
 * each add to succeed.
 */
#include "archive/zip_writer.h"
#include "support/raw_zip.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// A failed add or finish is recorded without stopping the test; a failed finish yields an empty
// string.
std::string build(std::vector<std::pair<std::string, std::string>> const& files, archive::EntryOptions const& options = {})
{
    archive::ZipWriter writer;
    for (auto const& [name, bytes] : files)
        EXPECT_TRUE(writer.add(name, bytes, options)) << name;
    auto archive = writer.finish();
    EXPECT_TRUE(archive);
    return archive.value_or("");
}

TEST(ZipWriter, WritesEveryFixedFieldInBothHeaders)
{
    struct Case {
        char const* what;
        archive::EntryOptions options;
        std::uint16_t made_by;
        std::uint32_t external;
        std::uint16_t method;
    };
    archive::EntryOptions cloud;
    // The version fills the low byte of the made-by field and the host the high byte: 45 is 0x2D,
    // so with host 3 the field reads 0x032D.
    cloud.made_by_version = 45;
    cloud.made_by_host = archive::HOST_UNIX;
    cloud.external_attributes = archive::UNIX_PLAIN_FILE_ATTRIBUTES;
    archive::EntryOptions stored;
    stored.level = 0;
    Case const cases[] = {
        { "portable export", {}, 0x0014, 0, 8 },
        { "cloud copy", cloud, 0x032D, 0x81A40000u, 8 },
        { "stored", stored, 0x0014, 0, 0 },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::string const text(5000, 'a');
        auto const parsed = test::parse_raw_zip(build({ { "content/sounds/ouch.ogg", text }, { "content/caf\xC3\xA9.png", "" } }, c.options));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->comment_length, 0);
        ASSERT_EQ(parsed->entries.size(), 2u);
        for (auto const& entry : parsed->entries) {
            SCOPED_TRACE(entry.name);
            EXPECT_EQ(entry.made_by, c.made_by);
            EXPECT_EQ(entry.external_attributes, c.external);
            // The empty second file is held to this too: having no data must not switch it to
            // stored.
            EXPECT_EQ(entry.method, c.method);
            EXPECT_EQ(entry.local.method, c.method);
            // A DOS date packs years since 1980, month and day, so 0x0021 is 1 January 1980.
            EXPECT_EQ(entry.dos_date, 0x0021);
            EXPECT_EQ(entry.dos_time, 0);
            EXPECT_EQ(entry.local.dos_date, 0x0021);
            EXPECT_EQ(entry.local.dos_time, 0);
            EXPECT_EQ(entry.extra_length, 0);
            EXPECT_EQ(entry.local.extra_length, 0);
            EXPECT_EQ(entry.comment_length, 0);
            EXPECT_EQ(entry.local.name, entry.name);
            EXPECT_EQ(entry.local.crc, entry.crc);
            EXPECT_EQ(entry.local.size, entry.size);
            EXPECT_EQ(entry.local.compressed_size, entry.compressed_size);
            EXPECT_EQ(entry.size, entry.data.size());
            // No encryption, no data descriptor, normal compression; bit 11 only for UTF-8 names.
            bool const ascii = entry.name == "content/sounds/ouch.ogg";
            EXPECT_EQ(entry.flags, ascii ? 0 : 0x0800);
            EXPECT_EQ(entry.local.flags, entry.flags);
        }
        EXPECT_EQ(parsed->entries[0].name, "content/sounds/ouch.ogg");
        EXPECT_EQ(parsed->entries[0].data, text);
        // The checks above only compare the two headers with each other; a fixed checksum also
        // catches both being wrong alike.
        EXPECT_EQ(parsed->entries[0].crc, 0x4CF45976u) << std::hex << parsed->entries[0].crc;
        if (c.method == 8) {
            EXPECT_LT(parsed->entries[0].compressed_size, 100u);
        }
    }
}

TEST(ZipWriter, SameFilesMakeTheSameBytes)
{
    std::vector<std::pair<std::string, std::string>> const files { { "content/a.png", "alpha" }, { "content/b.png", "beta" } };
    EXPECT_EQ(build(files), build(files));
}

TEST(ZipWriter, SizeBoundHoldsForIncompressibleData)
{
    // The fixed seed repeats the same noise on each run. Deflate cannot shrink it, which puts the
    // bound under real strain.
    std::mt19937 random(7);
    std::string noise(1 << 20, '\0');
    for (char& c : noise)
        c = static_cast<char>(random());
    std::vector<std::pair<std::string, std::string>> const files { { "content/noise.bin", noise }, { "content/x", "x" } };
    auto const archive = build(files);
    EXPECT_GE(archive::ZipWriter::size_bound(2, noise.size() + 1, 20), archive.size());
}

TEST(ZipWriter, RefusesBadEntriesAndStaysRefused)
{
    archive::ZipWriter writer;
    EXPECT_FALSE(writer.add("", "x"));
    // This name is valid by itself; it is refused because the earlier failure sticks, so no
    // archive lacking an entry can be finished.
    EXPECT_FALSE(writer.add("a", "x"));
    EXPECT_FALSE(writer.finish());

    archive::ZipWriter nul_name;
    // The explicit length keeps the NUL in the name; without it the view would end at "a".
    EXPECT_FALSE(nul_name.add(std::string_view("a\0b", 3), "x"));
}

} // namespace
