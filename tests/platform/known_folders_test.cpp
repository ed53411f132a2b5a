/*
 * Checks how folders are found from environment variables, with defaults where these are not set.
 * The variables come from a `FakeEnvironment` filled by each case, so the machine's own do not
 * affect the results. The expected paths need not exist, as only the paths themselves are
 * compared. The Windows folders are looked for inside a Wine prefix, and the last test covers the
 * system-wide lists, which hold several folders.
 */
#include "platform/known_folders.h"
#include "support/fake_environment.h"

#include <gtest/gtest.h>

using platform::KnownFolder;

// A folder's own variable comes first. Without it, AppData takes XDG_DATA_HOME and then
// .local/share in the home folder, while the other two are placed inside the Wine prefix.
TEST(KnownFolders, VariableWinsThenThePlatformDefault)
{
    struct Case {
        char const* name;
        std::map<std::string, std::string, std::less<>> variables;
        KnownFolder folder;
        std::optional<std::string> expected;
    };
    // With HOME=/home/u and USER=ann, no prefix is named, so /home/u/.wine is taken and
    // drive_c/users/ann/AppData/Local added. An empty APPDATA still wins over the home folder and
    // gives an empty path.
    Case const cases[] = {
        { "APPDATA set", { { "APPDATA", "/x/roaming" }, { "HOME", "/home/u" } }, KnownFolder::AppData, "/x/roaming" },
        { "APPDATA empty is still set", { { "APPDATA", "" }, { "HOME", "/home/u" } }, KnownFolder::AppData, "" },
        { "XDG data home", { { "XDG_DATA_HOME", "/x/data" }, { "HOME", "/home/u" } }, KnownFolder::AppData, "/x/data" },
        { "home fallback", { { "HOME", "/home/u" } }, KnownFolder::AppData, "/home/u/.local/share" },
        { "LOCALAPPDATA set", { { "LOCALAPPDATA", "/x/local" } }, KnownFolder::LocalAppData, "/x/local" },
        { "wine prefix", { { "WINEPREFIX", "/w" }, { "USER", "ann" } }, KnownFolder::LocalAppData,
            "/w/drive_c/users/ann/AppData/Local" },
        { "default prefix", { { "HOME", "/home/u" }, { "USER", "ann" } }, KnownFolder::LocalAppData,
            "/home/u/.wine/drive_c/users/ann/AppData/Local" },
        { "program files", { { "WINEPREFIX", "/w" } }, KnownFolder::ProgramFilesX86, "/w/drive_c/Program Files (x86)" },
        { "program files variable", { { "ProgramFiles(x86)", "/pf" } }, KnownFolder::ProgramFilesX86, "/pf" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeEnvironment environment;
        environment.variables = c.variables;
        auto folder = platform::known_folder(c.folder, environment);
        // Presence is compared first, so that `expected` surely holds a value when it is read
        // below.
        ASSERT_EQ(folder.has_value(), c.expected.has_value());
        if (folder) {
            EXPECT_EQ(folder->string(), *c.expected);
        }
    }
}

// Asks for the variable only: HOME does not count here, and the answer stays empty until
// LOCALAPPDATA itself is set.
TEST(KnownFolders, VariableAloneHasNoDefault)
{
    test::FakeEnvironment environment;
    environment.variables = { { "HOME", "/home/u" } };
    EXPECT_FALSE(platform::known_folder_variable(KnownFolder::LocalAppData, environment));
    environment.variables["LOCALAPPDATA"] = "/l";
    EXPECT_EQ(platform::known_folder_variable(KnownFolder::LocalAppData, environment), std::filesystem::path("/l"));
}

TEST(KnownFolders, TheClientIsLookedForInThePrefixUnlessBothFoldersAreNamed)
{
    struct Case {
        char const* name;
        std::map<std::string, std::string, std::less<>> variables;
        std::optional<std::string> expected;
    };
    // One named folder is not enough to do without the prefix, as the other still has to be found
    // in it. Only with both LOCALAPPDATA and ProgramFiles(x86) set is there no prefix to give.
    Case const cases[] = {
        { "default prefix", { { "HOME", "/home/u" } }, "/home/u/.wine" },
        { "WINEPREFIX", { { "HOME", "/home/u" }, { "WINEPREFIX", "/w" } }, "/w" },
        { "one folder named", { { "WINEPREFIX", "/w" }, { "LOCALAPPDATA", "/l" } }, "/w" },
        { "both folders named", { { "WINEPREFIX", "/w" }, { "LOCALAPPDATA", "/l" }, { "ProgramFiles(x86)", "/p" } },
            std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeEnvironment environment;
        environment.variables = c.variables;
        auto const prefix = platform::client_prefix(environment);
        ASSERT_EQ(prefix.has_value(), c.expected.has_value());
        if (prefix) {
            EXPECT_EQ(prefix->string(), *c.expected);
        }
    }
}

TEST(KnownFolders, WindowsRelativePathsJoinComponentByComponent)
{
    // On Linux a backslash is an ordinary character in a path, so joined as it stands this would
    // be a single component named Roblox\Versions.
    EXPECT_EQ(platform::join_windows_path("/base", "Roblox\\Versions"), std::filesystem::path("/base/Roblox/Versions"));
    // A trailing separator must add nothing: as paths, /base/Roblox/Versions/ and
    // /base/Roblox/Versions are not equal.
    EXPECT_EQ(
        platform::join_windows_path("/base", "Roblox/Versions\\"), std::filesystem::path("/base/Roblox/Versions"));
    // The plain path operator would turn an empty second part into /base/, which differs from
    // /base.
    EXPECT_EQ(platform::join_windows_path("/base", ""), std::filesystem::path("/base"));
}

TEST(KnownFolders, SystemFolderListsKeepTheirAbsoluteEntriesElseTheDefaults)
{
    using Folders = std::vector<std::filesystem::path>;
    struct Case {
        char const* name;
        std::optional<std::string> value;
        Folders data;
        Folders config;
    };
    // "/a::relative:/b:" splits into /a, nothing, relative, /b and nothing, of which the two
    // absolute entries stay, in their order. When no entry is left the defaults apply, just as for
    // an unset or empty variable.
    Case const cases[] = {
        { "unset", std::nullopt, { "/usr/local/share", "/usr/share" }, { "/etc/xdg" } },
        { "empty", "", { "/usr/local/share", "/usr/share" }, { "/etc/xdg" } },
        { "two folders", "/a:/b", { "/a", "/b" }, { "/a", "/b" } },
        { "empty and relative entries", "/a::relative:/b:", { "/a", "/b" }, { "/a", "/b" } },
        { "relative only", "relative", { "/usr/local/share", "/usr/share" }, { "/etc/xdg" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakeEnvironment environment;
        // Unset means that the variable is absent, which is a case apart from one set to empty
        // text.
        if (c.value) {
            environment.variables["XDG_DATA_DIRS"] = *c.value;
            environment.variables["XDG_CONFIG_DIRS"] = *c.value;
        }
        EXPECT_EQ(platform::system_data_folders(environment), c.data);
        EXPECT_EQ(platform::system_config_folders(environment), c.config);
    }
}
