#include "platform/update_installer.h"

#include "support/child_process.h"
#include "support/fake_process_starter.h"
#include "support/file_mode.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace {

using test::mode_of;

TEST(UpdateInstaller, WritesExactlyThePackageIntoANewPrivateFolderAndStartsItPassively)
{
    test::TempDir temp;
    test::FakeProcessStarter starter;
    auto installer = platform::make_update_installer(starter, temp.path());
    std::string const package("#!/bin/sh\n\0\xff binary tail", 24);

    ASSERT_TRUE(installer->start(package));
    ASSERT_TRUE(installer->start(package));
    ASSERT_EQ(starter.started.size(), 2u);
    for (auto const& request : starter.started) {
        SCOPED_TRACE(request.program.string());
        auto const folder = request.program.parent_path();
        EXPECT_EQ(folder.parent_path(), temp.path());
        EXPECT_TRUE(folder.filename().string().starts_with("vask-update-"));
        EXPECT_EQ(request.working_folder, folder);
        EXPECT_EQ(request.argument, "--passive");
        EXPECT_EQ(test::read_file(request.program), package);
        EXPECT_EQ(mode_of(folder), 0700u);
        EXPECT_EQ(mode_of(request.program), 0700u);
    }
    // Each start has a folder of its own: nothing of an earlier attempt is reused.
    EXPECT_NE(starter.started[0].program.parent_path(), starter.started[1].program.parent_path());
}

TEST(UpdateInstaller, KeepsTheOwnerAbleToRunItWhateverTheUmask)
{
    test::TempDir temp;
    test::FakeProcessStarter starter;
    auto installer = platform::make_update_installer(starter, temp.path());
    mode_t const previous = ::umask(0177);
    auto started = installer->start("#!/bin/sh\n");
    ::umask(previous);
    ASSERT_TRUE(started) << started.error();
    EXPECT_EQ(mode_of(starter.started.at(0).program), 0700u);
}

TEST(UpdateInstaller, FailuresSayWhyAndLeaveNothingBehind)
{
    test::TempDir temp;
    test::FakeProcessStarter starter;
    starter.refusal = std::make_error_code(std::errc::permission_denied);
    auto installer = platform::make_update_installer(starter, temp.path());
    auto refused = installer->start("#!/bin/sh\n");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error(), "The installer could not be started: Permission denied");
    EXPECT_TRUE(std::filesystem::is_empty(temp.path()));

    auto nowhere = platform::make_update_installer(starter, temp / "missing");
    auto unwritable = nowhere->start("#!/bin/sh\n");
    ASSERT_FALSE(unwritable);
    EXPECT_EQ(unwritable.error(), "The installer's folder could not be made: No such file or directory");
}

// Folders of earlier installs go at the next start, but not one that a live copy of the program
// still holds (it is writing the package) or that the installer runs from, and nothing whose name
// the program does not make.
TEST(UpdateInstaller, EarlierFoldersGoUnlessAnInstallerRunsFromThem)
{
    namespace fs = std::filesystem;
    test::TempDir temp;
    auto const root = temp / "tmp";
    auto const outside = temp / "outside";
    test::write_file(outside / "precious.txt", "keep");
    test::write_file(root / "vask-update-17-44" / "vask-update", "old package");
    fs::create_directory_symlink(outside, root / "vask-update-17-44" / "linked");
    test::write_file(root / "vask-update-18-44-1" / "vask-update", "old package");
    test::write_file(root / "vask-update-19-44" / "vask-update", "package at work");
    test::write_file(root / "vask-update-20-44" / "vask-update", "package being written");
    test::write_file(root / "vask-update-backup" / "photo.jpg", "the player's");
    test::write_file(root / "vask-update-Ab12Cd" / "x", "not ours");
    test::write_file(root / "vask-update-21-44.bak" / "x", "not ours");
    test::write_file(root / "vask-update-22-44", "a file");
    fs::create_directory_symlink(outside, root / "vask-update-23-44");
    test::WaitingChild installer(root / "vask-update-19-44");
    test::WaitingChild writer({}, root / "vask-update-20-44");

    platform::remove_earlier_update_folders(root);
    EXPECT_FALSE(fs::exists(root / "vask-update-17-44"));
    EXPECT_FALSE(fs::exists(root / "vask-update-18-44-1"));
    EXPECT_TRUE(fs::exists(root / "vask-update-19-44" / "vask-update"));
    EXPECT_TRUE(fs::exists(root / "vask-update-20-44" / "vask-update"));
    EXPECT_EQ(test::read_file(root / "vask-update-backup" / "photo.jpg"), "the player's");
    EXPECT_TRUE(fs::exists(root / "vask-update-Ab12Cd"));
    EXPECT_TRUE(fs::exists(root / "vask-update-21-44.bak"));
    EXPECT_TRUE(fs::exists(root / "vask-update-22-44"));
    EXPECT_TRUE(fs::is_symlink(root / "vask-update-23-44"));
    EXPECT_EQ(test::read_file(outside / "precious.txt"), "keep");

    installer.end();
    writer.end();
    platform::remove_earlier_update_folders(root);
    EXPECT_FALSE(fs::exists(root / "vask-update-19-44"));
    EXPECT_FALSE(fs::exists(root / "vask-update-20-44"));
}

} // namespace
