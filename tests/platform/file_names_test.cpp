/*
 * Checks that join_client_path follows Windows-style names on a case-sensitive file system:
 * existing entries give their own spelling, and names not found are added as given.
 */
#include "platform/file_names.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(JoinClientPath, TakesTheSpellingOfExistingEntries)
{
    test::TempDir temp;
    test::write_file(temp / "roblox" / "VERSIONS" / "version-1" / "robloxplayerbeta.EXE", "x");
    EXPECT_EQ(platform::join_client_path(temp.path(), "Roblox\\Versions"), temp / "roblox" / "VERSIONS");
    EXPECT_EQ(platform::join_client_path(temp / "roblox" / "VERSIONS" / "version-1", "RobloxPlayerBeta.exe"),
        temp / "roblox" / "VERSIONS" / "version-1" / "robloxplayerbeta.EXE");
}

TEST(JoinClientPath, PrefersAnExactMatchAndKeepsUnknownNames)
{
    test::TempDir temp;
    // Both folders can exist side by side here. "Roblox" has an exact match, whereas "roblox"
    // matches by letter case alone and gives ROBLOX.
    test::write_file(temp / "Roblox" / "a", "x");
    test::write_file(temp / "ROBLOX" / "b", "x");
    EXPECT_EQ(platform::join_client_path(temp.path(), "Roblox/Versions"), temp / "Roblox" / "Versions");
    EXPECT_EQ(platform::join_client_path(temp.path(), "roblox"), temp / "ROBLOX");
    // With no folder to look in, the backslash still separates the parts.
    EXPECT_EQ(
        platform::join_client_path(temp / "missing", "Roblox\\Versions"), temp / "missing" / "Roblox" / "Versions");
}

} // namespace
