/*
 * Checks how temporary files and working folders left by earlier runs are told from live ones and
 * cleared. Two tests look at names alone; the others lay out real entries in a temporary folder,
 * run a removal function and look at what remains. Where an entry must survive because it is in
 * use, a child process holds it, so the result can't come from the process id in its name. A file
 * outside the folder, reachable through links, must keep its text throughout.
 */
#include "core/leftovers.h"

#include "support/child_process.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

namespace fs = std::filesystem;

TEST(Leftovers, TemporaryNamesAreOursAlone)
{
    struct Case {
        char const* name;
        bool ours;
    };
    // An accepted name is a stem, a dot, a process id, a dash, a number and ".tmp", with at most
    // one more dot at the end. The stem may hold dots itself, as in "a.b.2-3.tmp", but may not be
    // empty. The number may be as large as 2^64 - 1.
    Case const cases[] = {
        { "settings.4120-7.tmp", true },
        { "plain.9-18446744073709551615.tmp", true },
        { "a.b.2-3.tmp", true },
        { "ouch.ogg.4120-7.tmp.", true },
        { "settings.json.4120-8.tmp", true },
        { "settings.tmp", false },
        { "settings.4120.tmp", false },
        { "settings.4120-.tmp", false },
        { "settings.-7.tmp", false },
        { "settings.41a0-7.tmp", false },
        { ".4120-7.tmp", false },
        { "settings.4120-7.tmp.bak", false },
        { "settings.4120-7.tmp..", false },
        { "notes.tmp", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(core::is_temporary_name(c.name), c.ours);
    }
}

class LeftoverFolder : public ::testing::Test {
protected:
    // Must stay the first member: folder and outside are built from it, and members are
    // initialised in the order they are declared.
    test::TempDir temp;
    fs::path const folder = temp / "data";
    fs::path const outside = temp / "outside";
    std::uint32_t const gone = test::gone_process_id();
    std::uint32_t const self = static_cast<std::uint32_t>(::getpid());

    void SetUp() override
    {
        test::write_file(outside / "precious.txt", "keep");
        fs::create_directories(folder);
    }
    std::string temporary(std::string_view stem, std::uint32_t pid, int n, std::string_view end = ".tmp") const
    {
        // For example, temporary("settings", 44, 2) gives "settings.44-2.tmp".
        return std::string(stem) + "." + std::to_string(pid) + "-" + std::to_string(n) + std::string(end);
    }
    void expect_outside_whole() const { EXPECT_EQ(test::read_file(outside / "precious.txt"), "keep"); }
};

// What no process holds is a leftover, whatever process id its name carries: in pid namespaces
// every run has the same few ids, this process's own among them. What a live process holds stays.
TEST_F(LeftoverFolder, TemporariesNoProcessHoldsGoThoseHeldStay)
{
    struct Entry {
        std::string name;
        enum Kind { File, Link, Folder } kind;
        bool removed; // by remove_left_temporaries
    };
    // A matching name is not enough to be removed: the link and the folder carry one too and stay,
    // because they are not regular files.
    std::vector<Entry> const entries {
        { temporary("settings", gone, 1), Entry::File, true },
        { temporary("ouch.ogg", gone, 3, ".tmp."), Entry::File, true },
        { temporary("settings", self, 5), Entry::File, true },
        { temporary("settings", 44, 2), Entry::File, false }, // held below
        { temporary("linked", gone, 6), Entry::Link, false },
        { temporary("folder", gone, 7), Entry::Folder, false },
        { "notes.tmp", Entry::File, false },
        { "settings.json", Entry::File, false },
    };
    for (auto const& entry : entries) {
        if (entry.kind == Entry::File)
            test::write_file(folder / entry.name, "x");
        else if (entry.kind == Entry::Link)
            fs::create_symlink(outside / "precious.txt", folder / entry.name);
        else
            test::write_file(folder / entry.name / "inside.txt", "x");
    }
    // The child starts after the loop has written the file it holds and before the first removal.
    // The 44 in the name is a fixed number, not taken from the child.
    test::WaitingChild holder({}, folder / temporary("settings", 44, 2));
    test::write_file(folder / "below" / temporary("settings", gone, 8), "x");

    core::remove_left_temporaries({ folder, "" });
    for (auto const& entry : entries) {
        SCOPED_TRACE(entry.name);
        // symlink_status looks at the link itself; plain exists would follow it and report on the
        // target instead.
        EXPECT_EQ(fs::exists(fs::symlink_status(folder / entry.name)), !entry.removed);
    }
    EXPECT_TRUE(fs::exists(folder / temporary("folder", gone, 7) / "inside.txt"));
    EXPECT_TRUE(fs::exists(folder / "below" / temporary("settings", gone, 8)));
    // The first call left the subfolder alone; this one goes down into it, and still spares the
    // held file.
    core::remove_left_temporaries_below({ folder, "" });
    EXPECT_FALSE(fs::exists(folder / "below" / temporary("settings", gone, 8)));
    EXPECT_TRUE(fs::exists(folder / temporary("settings", 44, 2)));
    expect_outside_whole();

    // Once its holder has gone, a held temporary is a leftover too.
    holder.end();
    core::remove_left_temporaries({ folder, "" });
    EXPECT_FALSE(fs::exists(folder / temporary("settings", 44, 2)));
}

TEST_F(LeftoverFolder, ForAFileThatIsNotOursOnlyItsOwnTemporariesGo)
{
    test::write_file(folder / temporary("GlobalBasicSettings_13", gone, 1), "x");
    test::write_file(folder / temporary("GlobalBasicSettings_13.xml", gone, 2), "x");
    test::write_file(folder / temporary("other", gone, 3), "x");
    // The stem is the file's name without its extension, so the temporary that keeps ".xml" in its
    // stem is not taken as this file's own.
    core::remove_left_temporaries_of({ folder, "GlobalBasicSettings_13.xml" });
    EXPECT_FALSE(fs::exists(folder / temporary("GlobalBasicSettings_13", gone, 1)));
    EXPECT_TRUE(fs::exists(folder / temporary("GlobalBasicSettings_13.xml", gone, 2)));
    EXPECT_TRUE(fs::exists(folder / temporary("other", gone, 3)));
}

TEST_F(LeftoverFolder, WorkingFoldersNoProcessHoldsGoWithoutFollowingLinks)
{
    auto const stage = [](std::string_view stamp, std::uint32_t pid) {
        return "cloud-stage-" + std::string(stamp) + "-" + std::to_string(pid);
    };
    test::write_file(folder / stage("17", gone) / "mods" / "a" / "mod.json", "{}");
    // Needs the "mods" folder made by the line before. Removing the tree must drop this link
    // without emptying the folder it points to.
    fs::create_directory_symlink(outside, folder / stage("17", gone) / "mods" / "linked");
    test::write_file(folder / (stage("17", self) + "-2") / "f", "x");
    test::write_file(folder / stage("18", 44) / "settings.json", "{}");
    test::WaitingChild holder({}, folder / stage("18", 44));
    // Here the link itself bears a matching name. It must stay, since it is not a real folder.
    fs::create_directory_symlink(outside, folder / stage("19", gone));
    // From here on nothing may be removed: a stamp that is not a number, another prefix, and a
    // plain file with a fitting name.
    test::write_file(folder / stage("x", gone) / "f", "x");
    test::write_file(folder / ("backup-17-" + std::to_string(gone)) / "f", "x");
    test::write_file(folder / stage("20", gone), "a file, not a folder");

    core::remove_left_folders({ folder, "" }, "cloud-stage-");
    EXPECT_FALSE(fs::exists(folder / stage("17", gone)));
    EXPECT_FALSE(fs::exists(folder / (stage("17", self) + "-2")));
    EXPECT_TRUE(fs::exists(folder / stage("18", 44) / "settings.json"));
    EXPECT_TRUE(fs::is_symlink(folder / stage("19", gone)));
    EXPECT_TRUE(fs::exists(folder / stage("x", gone)));
    EXPECT_TRUE(fs::exists(folder / ("backup-17-" + std::to_string(gone))));
    EXPECT_TRUE(fs::exists(folder / stage("20", gone)));
    expect_outside_whole();
}

TEST(Leftovers, WorkingFolderNamesCarryTheStampAndTheProcess)
{
    auto names = core::own_folder_names("cloud-stage-", "21");
    auto const base = "cloud-stage-21-" + std::to_string(::getpid());
    // The order of these two calls matters: the first name is bare, and later ones add a counter
    // to keep them apart.
    EXPECT_EQ(names(), base);
    EXPECT_EQ(names(), base + "-1");
    EXPECT_TRUE(core::is_own_folder_name(base, "cloud-stage-"));
    EXPECT_TRUE(core::is_own_folder_name(base + "-1", "cloud-stage-"));
    // One number after the prefix is not enough; both stamp and process id are needed.
    EXPECT_FALSE(core::is_own_folder_name("cloud-stage-21", "cloud-stage-"));
    EXPECT_FALSE(core::is_own_folder_name("cloud-stage-backup", "cloud-stage-"));
}

} // namespace
