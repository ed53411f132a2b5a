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

// Folders of earlier installs go at the next start, but not one the installer still runs from, and
// nothing that only looks like one.
TEST(UpdateInstaller, EarlierFoldersGoUnlessAnInstallerRunsFromThem)
{
    namespace fs = std::filesystem;
    test::TempDir temp;
    auto const root = temp / "tmp";
    auto const outside = temp / "outside";
    test::write_file(outside / "precious.txt", "keep");
    test::write_file(root / "vask-update-Ab12Cd" / "vask-update", "old package");
    fs::create_directory_symlink(outside, root / "vask-update-Ab12Cd" / "linked");
    test::write_file(root / "vask-update-InUse1" / "vask-update", "package at work");
    test::write_file(root / "vask-update-toolong" / "vask-update", "not ours");
    test::write_file(root / "vask-update-AAAAAA.bak" / "x", "not ours");
    test::write_file(root / "vask-update-File01", "a file");
    fs::create_directory_symlink(outside, root / "vask-update-Linked");
    test::WaitingChild installer(root / "vask-update-InUse1");

    platform::remove_earlier_update_folders(root);
    EXPECT_FALSE(fs::exists(root / "vask-update-Ab12Cd"));
    EXPECT_TRUE(fs::exists(root / "vask-update-InUse1" / "vask-update"));
    EXPECT_TRUE(fs::exists(root / "vask-update-toolong"));
    EXPECT_TRUE(fs::exists(root / "vask-update-AAAAAA.bak"));
    EXPECT_TRUE(fs::exists(root / "vask-update-File01"));
    EXPECT_TRUE(fs::is_symlink(root / "vask-update-Linked"));
    EXPECT_EQ(test::read_file(outside / "precious.txt"), "keep");

    installer.end();
    platform::remove_earlier_update_folders(root);
    EXPECT_FALSE(fs::exists(root / "vask-update-InUse1"));
}

} // namespace
