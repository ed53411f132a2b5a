/*
 * Covers the search for the installed game client and the reading of its version. The Discovery
 * fixture points the environment at temporary folders, and its tests plant executables of chosen
 * ages there and ask which one find_player_install picks. The VersionText tests need no
 * installation: they check how the raw UTF-16 version string is cleaned up, and that a file
 * without one gives an empty text.
 */
#include "client/player_install.h"
#include "support/fake_environment.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace std::chrono_literals;

class Discovery : public ::testing::Test {
protected:
    // Must stay above the two folder members, which are initialised from it in order of
    // declaration.
    test::TempDir temp;
    test::FakeEnvironment environment;
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const program_files = temp / "Program Files (x86)";
    // One fixed instant per test, so that equal ages give exactly equal file times. It lies an
    // hour back, which keeps the planted files older than anything the test creates along the way.
    std::filesystem::file_time_type const base_time = std::filesystem::file_time_type::clock::now() - 1h;

    void SetUp() override
    {
        // A Wine prefix of our own, so that an unset variable never finds a real client.
        environment.variables["WINEPREFIX"] = (temp / "prefix").string();
        environment.variables["LOCALAPPDATA"] = local.string();
        environment.variables["ProgramFiles(x86)"] = program_files.string();
    }

    // A larger age means an older file. The default content is only the two-byte "MZ" mark, enough
    // to be found but without a version to read.
    std::filesystem::path install(std::filesystem::path const& root, std::string const& hash, std::chrono::seconds age,
        std::string const& bytes = "MZ")
    {
        auto const exe = root / "Roblox" / "Versions" / hash / client::CLIENT_EXE;
        test::write_file(exe, bytes);
        // Comes after the write, which would otherwise set the time back to now.
        std::filesystem::last_write_time(exe, base_time - age);
        return exe;
    }

    std::string found_hash()
    {
        auto install = client::find_player_install(environment);
        return install ? install->hash : "<none>";
    }
};

TEST_F(Discovery, PicksTheExecutableWrittenLast)
{
    install(local, "version-old", 30s);
    // The newest file is neither the last one installed nor in the root searched first, so only
    // its time can make it win.
    install(program_files, "version-new", 10s);
    install(local, "version-middle", 20s);
    EXPECT_EQ(found_hash(), "version-new");
}

TEST_F(Discovery, OnEqualTimesTheFirstFoundStays)
{
    install(program_files, "version-a", 10s);
    // "version-a" sorts before "version-z", yet loses: with equal times the order of the roots
    // counts before the names.
    install(local, "version-z", 10s);
    EXPECT_EQ(found_hash(), "version-z"); // LOCALAPPDATA is searched first
    install(local, "version-b", 10s);
    EXPECT_EQ(found_hash(), "version-b"); // within a root, names in byte order
}

TEST_F(Discovery, IgnoresFoldersWithoutTheExecutable)
{
    install(local, "version-old", 30s);
    // This folder is newer than the old client but lacks the executable, so a folder's own time
    // must not count. The stray file checks that an entry that isn't a folder is passed over.
    std::filesystem::create_directories(local / "Roblox" / "Versions" / "version-newer");
    test::write_file(local / "Roblox" / "Versions" / "version-newer" / "RobloxPlayerLauncher.exe", "MZ");
    test::write_file(local / "Roblox" / "Versions" / "stray-file", "x");
    EXPECT_EQ(found_hash(), "version-old");
}

TEST_F(Discovery, DescribesTheInstall)
{
    auto const exe = install(
        local, "version-1a2b", 5s, test::build_pe_with_file_version(std::u16string(u"0, 693, 0, 6930618") + u'\0'));
    auto found = client::find_player_install(environment);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->folder, local / "Roblox" / "Versions" / "version-1a2b");
    EXPECT_EQ(found->exe, exe);
    EXPECT_EQ(found->hash, "version-1a2b");
    EXPECT_EQ(found->version, "0.693.0.6930618");
}

TEST_F(Discovery, FindsClientFilesWithoutRegardToCase)
{
    auto const exe = local / "roblox" / "versions" / "version-x" / "robloxplayerbeta.exe";
    test::write_file(exe, "MZ");
    auto found = client::find_player_install(environment);
    ASSERT_TRUE(found);
    // The path comes back as spelled on disk, not as spelled in CLIENT_EXE.
    EXPECT_EQ(found->exe, exe);
    EXPECT_EQ(found->hash, "version-x");
    EXPECT_EQ(found->version, "");
}

TEST_F(Discovery, SkipsUnsetVariablesAndFindsNothingWithoutVersions)
{
    install(program_files, "version-pf", 5s);
    // At first LOCALAPPDATA is still set but its folder was never made. After the second erase the
    // search has only the empty prefix from SetUp to fall back on.
    environment.variables.erase("ProgramFiles(x86)");
    EXPECT_EQ(found_hash(), "<none>");
    environment.variables.erase("LOCALAPPDATA");
    EXPECT_EQ(found_hash(), "<none>");
}

TEST_F(Discovery, FollowsLinksToTheExecutable)
{
    // Lands in temp/Roblox/Versions/elsewhere, outside both roots, so it can only be reached
    // through the link. The reported hash is the name of the folder holding the link.
    auto const target = install(temp.path(), "elsewhere", 5s);
    std::filesystem::create_directories(local / "Roblox" / "Versions" / "version-link");
    std::filesystem::create_symlink(target, local / "Roblox" / "Versions" / "version-link" / client::CLIENT_EXE);
    std::filesystem::create_directories(local / "Roblox" / "Versions" / "version-dangling");
    std::filesystem::create_symlink(
        temp / "gone", local / "Roblox" / "Versions" / "version-dangling" / client::CLIENT_EXE);
    EXPECT_EQ(found_hash(), "version-link");
}

TEST_F(Discovery, APipeInTheExecutablesPlaceNeverHoldsUpTheSearch)
{
    auto const folder = local / "Roblox" / "Versions" / "version-fifo";
    std::filesystem::create_directories(folder);
    ASSERT_EQ(::mkfifo((folder / client::CLIENT_EXE).c_str(), 0600), 0);
    // Runs on a second thread so that a blocked read shows up as a timeout and doesn't hang the
    // test program.
    auto searching = std::async(std::launch::async, [this] { return client::find_player_install(environment); });
    // On a timeout the pipe is opened for writing to release the stuck reader. A future from
    // std::async waits in its destructor, so leaving the test without this would hang as well.
    if (searching.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ::close(::open((folder / client::CLIENT_EXE).c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "reading the version of a FIFO waited for a writer";
    }
    auto found = searching.get();
    // The pipe still counts as an installation; only its version stays empty.
    ASSERT_TRUE(found);
    EXPECT_EQ(found->version, "");
}

TEST(VersionText, FollowsTheTextRules)
{
    struct Case {
        std::u16string stored;
        std::string text;
    };
    // A comma followed by a blank becomes a dot, but a bare comma stays: "1,2, 3" gives "1,2.3".
    // NULs at the end go before blanks are trimmed, while one in the middle is kept. An unpaired
    // surrogate turns into U+FFFD. NULs are appended with + because a plain literal would end at
    // the first one.
    Case const cases[] = {
        { std::u16string(u"0, 693, 0, 6930618") + u'\0', "0.693.0.6930618" },
        { std::u16string(u"10, 0, 1, 2  ") + u'\0' + u'\0', "10.0.1.2" },
        { u"  1.2.3  ", "1.2.3" },
        { u"1,2, 3", "1,2.3" },
        { u"1 , 2", "1 .2" },
        { std::u16string(u"1.2") + u'\0' + u"x", std::string("1.2\0x", 5) },
        { u"\u00a01.2\u3000", "1.2" },
        { std::u16string(1, char16_t(0xD800)) + u"1",
            "\xef\xbf\xbd"
            "1" },
        { std::u16string(2, u'\0'), "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(client::version_text(c.stored), c.text);
    }
}

TEST(VersionText, EmptyWithoutVersionResource)
{
    test::TempDir temp;
    test::write_file(temp / "a.exe", test::build_pe());
    // A file without the resource and a file that doesn't exist give the same empty text, so
    // callers can't tell them apart.
    EXPECT_EQ(client::file_version_text(temp / "a.exe"), "");
    EXPECT_EQ(client::file_version_text(temp / "missing.exe"), "");
}

} // namespace
