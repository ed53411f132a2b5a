/*
 * Checks the key that names a kind of file dialog and the folder a dialog of that kind starts in.
 * The second test files its remembered folders under keys of the form the first one pins down.
 */
#include "shell/dialog_folders.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

TEST(DialogKind, FoldersAndTheFileTypesOffered)
{
    struct Case {
        bool directory;
        std::vector<std::string> extensions;
        std::string kind;
    };
    // Case, order and repeats must not split a kind: WEBP, png, jpeg, jpg, png gives the same key
    // as png, jpg, jpeg, webp. For a folder the extensions are ignored.
    Case const cases[] = {
        { true, {}, "folder" },
        { true, { "zip" }, "folder" },
        { false, {}, "files:" },
        { false, { "json" }, "files:json" },
        { false, { "png", "jpg", "jpeg", "webp" }, "files:jpeg,jpg,png,webp" },
        { false, { "WEBP", "png", "jpeg", "jpg", "png" }, "files:jpeg,jpg,png,webp" },
        { false, { "ttf", "otf" }, "files:otf,ttf" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(shell::dialog_kind(c.directory, c.extensions), c.kind);
    }
}

TEST(DialogFolders, StartWhereTheSameKindWasLastChosenElseAtHome)
{
    test::TempDir temp;
    // Never created on disk, yet still expected back as the fallback.
    auto const home = (temp / "home").string();
    auto const flags = temp / "flags";
    auto const packs = temp / "packs";
    // These must exist, as a missing folder is not offered; the files remembered below are never
    // written, only their parents count.
    std::filesystem::create_directories(flags);
    std::filesystem::create_directories(packs / "clean");
    shell::DialogFolders folders(home);

    EXPECT_EQ(folders.start("files:json"), home);
    folders.remember("files:json", (flags / "vask-flags.json").string());
    // A chosen folder: its parent, where it can be seen and chosen again.
    folders.remember("folder", (packs / "clean").string());
    EXPECT_EQ(folders.start("files:json"), flags.string());
    EXPECT_EQ(folders.start("folder"), packs.string());
    // Remembering files:json leaves other kinds untouched.
    EXPECT_EQ(folders.start("files:zip"), home);

    // The latest choice counts.
    folders.remember("files:json", (packs / "older.json").string());
    EXPECT_EQ(folders.start("files:json"), packs.string());

    // A folder that has gone since is not offered.
    std::filesystem::remove_all(packs);
    // Home, not the earlier flags folder, though that still exists: only the latest choice is
    // kept.
    EXPECT_EQ(folders.start("files:json"), home);
    EXPECT_EQ(folders.start("folder"), home);
}

} // namespace
