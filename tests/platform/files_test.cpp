#include "platform/files.h"
#include "platform/regular_file.h"

#include "support/fifo.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

namespace fs = std::filesystem;

// Only a regular file of one name is written in place; a second name, a link or nothing at the
// path is left as it is, and what cannot be opened without waiting fails with its own error.
TEST(OverwriteSoleFile, WritesOnlyARegularFileThatHasNoOtherName)
{
    test::TempDir temp;
    auto const elsewhere = temp / "elsewhere.txt";
    test::write_file(elsewhere, "keep");
    test::write_file(temp / "sole.txt", "old bytes, longer than the new");
    fs::create_hard_link(elsewhere, temp / "second-name.txt");
    fs::create_symlink(elsewhere, temp / "link.txt");
    fs::create_directory(temp / "folder");
    test::make_fifo(temp / "fifo");

    auto const sole = platform::overwrite_sole_file(temp / "sole.txt", "new");
    ASSERT_TRUE(sole);
    EXPECT_TRUE(*sole);
    EXPECT_EQ(test::read_file(temp / "sole.txt"), "new");

    for (auto const* name : { "second-name.txt", "link.txt", "missing.txt" }) {
        SCOPED_TRACE(name);
        auto const written = platform::overwrite_sole_file(temp / name, "new");
        ASSERT_TRUE(written);
        EXPECT_FALSE(*written);
    }
    EXPECT_EQ(test::read_file(elsewhere), "keep");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temp / "missing.txt")));

    struct Case {
        char const* name;
        std::errc error;
    };
    // A FIFO with no reader would take a writer only once someone reads.
    for (auto const& c :
        { Case { "folder", std::errc::is_a_directory }, Case { "fifo", std::errc::no_such_device_or_address } }) {
        SCOPED_TRACE(c.name);
        auto const written = test::without_waiting_on(
            temp / "fifo", [&] { return platform::overwrite_sole_file(temp / c.name, "new"); });
        ASSERT_TRUE(written);
        ASSERT_FALSE(*written);
        EXPECT_EQ(written->error(), c.error);
    }
}

// Every name of a file has one identity, and a write changes it; a folder or a FIFO has none.
TEST(FileIdentity, IsTheFilesWhateverNameReachesIt)
{
    test::TempDir temp;
    test::write_file(temp / "file.txt", "bytes");
    fs::create_hard_link(temp / "file.txt", temp / "second-name.txt");
    fs::create_symlink(temp / "file.txt", temp / "link.txt");
    fs::create_directory(temp / "folder");
    test::make_fifo(temp / "fifo");

    auto const identity = platform::regular_file_identity(temp / "file.txt");
    ASSERT_TRUE(identity);
    EXPECT_EQ(identity->size, 5u);
    EXPECT_EQ(platform::regular_file_identity(temp / "second-name.txt"), identity);
    EXPECT_EQ(platform::regular_file_identity(temp / "link.txt"), identity);
    auto const open = platform::RegularFile::open(temp / "file.txt");
    ASSERT_TRUE(open);
    EXPECT_EQ(platform::open_file_identity(open->descriptor()), identity);

    test::write_file(temp / "file.txt", "more bytes");
    auto const grown = platform::regular_file_identity(temp / "file.txt");
    ASSERT_TRUE(grown);
    EXPECT_EQ(grown->inode, identity->inode);
    EXPECT_NE(grown, identity);

    for (auto const* name : { "folder", "fifo", "missing" }) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(platform::regular_file_identity(temp / name));
    }
}

} // namespace
