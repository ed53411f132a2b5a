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
// still holds (it is writing the package) or that the installer runs from, and nothing the program
// cannot tell is its own: a name it does not make, or a folder holding what it never puts there.
TEST(UpdateInstaller, EarlierFoldersGoUnlessAnInstallerRunsFromThem)
{
    namespace fs = std::filesystem;
    test::TempDir temp;
    auto const root = temp / "tmp";
    auto const outside = temp / "outside";
    test::write_file(outside / "precious.txt", "keep");
    fs::create_directories(root);
    // Folders as installs leave them: made by the installer itself, which then let them go.
    std::vector<fs::path> made;
    {
        test::FakeProcessStarter starter;
        auto installer = platform::make_update_installer(starter, root);
        for (int i = 0; i < 4; ++i)
            ASSERT_TRUE(installer->start("#!/bin/sh\n"));
        for (auto const& request : starter.started)
            made.push_back(request.working_folder);
    }
    // One cut off before the package was written.
    fs::remove(made[1] / "vask-update");
    auto const stamp = made[0].filename().string().substr(std::string("vask-update-").size(), 19);
    auto const install_like = [&](std::string const& name, std::vector<std::string> const& files, fs::perms mode) {
        fs::create_directories(root / name);
        for (auto const& file : files)
            test::write_file(root / name / file, "bytes");
        fs::permissions(root / name, mode);
        return root / name;
    };
    auto const owner_only = fs::perms::owner_all;
    auto const everyone_reads
        = owner_only | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read | fs::perms::others_exec;
    // The player's own folders, of names that look like the program's.
    std::vector<fs::path> const players {
        install_like("vask-update-2024-05", { "photo.jpg" }, everyone_reads),
        install_like("vask-update-20240501-1-2", { "photo.jpg" }, everyone_reads),
        install_like("vask-update-20240501-1-2-3", { "vask-update" }, owner_only),
        install_like("vask-update-" + stamp + "-044", { "vask-update" }, owner_only),
        install_like("vask-update-" + stamp + "-44-0", { "vask-update" }, owner_only),
        install_like("vask-update-" + stamp + "-0", { "vask-update" }, owner_only),
        // As an install leaves its folder in all but the stamp, of 18 and of 20 digits.
        install_like("vask-update-1" + stamp.substr(2) + "-44", { "vask-update" }, owner_only),
        install_like("vask-update-" + stamp + "1-44", { "vask-update" }, owner_only),
        install_like("vask-update-backup", { "photo.jpg" }, everyone_reads),
        install_like("vask-update-" + stamp + "-44.bak", { "x" }, owner_only),
        // A name the program makes, holding what it never puts there or open to others.
        install_like("vask-update-" + stamp + "-45", { "vask-update", "photo.jpg" }, owner_only),
        install_like("vask-update-" + stamp + "-46", { "photo.jpg" }, owner_only),
        install_like("vask-update-" + stamp + "-47", { "vask-update" }, everyone_reads),
    };
    auto const linked = install_like("vask-update-" + stamp + "-48", {}, owner_only);
    fs::create_symlink(outside / "precious.txt", linked / "vask-update");
    test::write_file(root / ("vask-update-" + stamp + "-49"), "a file");
    fs::create_directory_symlink(outside, root / ("vask-update-" + stamp + "-50"));
    auto const at_work = install_like("vask-update-" + stamp + "-51", { "vask-update" }, owner_only);
    auto const being_written = install_like("vask-update-" + stamp + "-52", { "vask-update" }, owner_only);
    test::WaitingChild installer(at_work);
    test::WaitingChild writer({}, being_written);

    platform::remove_earlier_update_folders(root);
    for (auto const& folder : made) {
        SCOPED_TRACE(folder.string());
        EXPECT_FALSE(fs::exists(folder));
    }
    for (auto const& folder : players) {
        SCOPED_TRACE(folder.string());
        ASSERT_TRUE(fs::is_directory(folder));
        EXPECT_FALSE(fs::is_empty(folder));
    }
    EXPECT_TRUE(fs::is_symlink(linked / "vask-update"));
    EXPECT_TRUE(fs::is_regular_file(root / ("vask-update-" + stamp + "-49")));
    EXPECT_TRUE(fs::is_symlink(root / ("vask-update-" + stamp + "-50")));
    EXPECT_TRUE(fs::exists(at_work / "vask-update"));
    EXPECT_TRUE(fs::exists(being_written / "vask-update"));
    EXPECT_EQ(test::read_file(outside / "precious.txt"), "keep");

    installer.end();
    writer.end();
    platform::remove_earlier_update_folders(root);
    EXPECT_FALSE(fs::exists(at_work));
    EXPECT_FALSE(fs::exists(being_written));
    for (auto const& folder : players)
        EXPECT_TRUE(fs::is_directory(folder)) << folder;
}

} // namespace
