/*
 * Checks the reading side of the desktop's files: one application entry, the default listed for a
 * type, and the search for an entry by its id. Entries and folders are written to a temporary
 * directory and read back, while default lists are passed as text. An entry or list that the
 * desktop would not use gives an empty result. The id tests rest on two rules: subfolders are
 * joined into the id with "-", and an earlier folder hides a later one.
 */
#include "platform/linux/desktop/desktop_reader.h"

#include "support/fifo.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using platform::detail::ApplicationEntry;

TEST(DesktopReader, ReadsAnApplicationEntryAsTheDesktopDoes)
{
    test::TempDir dir;
    struct Case {
        char const* what;
        std::string text;
        std::optional<std::vector<std::string>> exec; // none: no entry the desktop starts
    };
    // In the quoted case the file holds four backslashes in a row. Reading the string value leaves
    // two, and splitting the command leaves one, giving C:\x\y.exe. Quotes may also start inside
    // an argument, as in WINEPREFIX, and a field code such as %u stays in the list as written.
    Case const cases[] = {
        { "a plain entry", "[Desktop Entry]\nType=Application\nName=A\nExec=/bin/true --x %u\n",
            std::vector<std::string> { "/bin/true", "--x", "%u" } },
        { "quoted and escaped arguments",
            "[Desktop Entry]\nType=Application\nName=A\nExec=env WINEPREFIX=\"/h/a b\" wine C:\\\\\\\\x\\\\\\\\y.exe\n",
            std::vector<std::string> { "env", "WINEPREFIX=/h/a b", "wine", "C:\\x\\y.exe" } },
        { "a key given twice: the last counts", "[Desktop Entry]\nType=Application\nName=A\nExec=/bin/false\nExec=/bin/true\n",
            std::vector<std::string> { "/bin/true" } },
        { "lines ending in CR LF", "[Desktop Entry]\r\nType=Application\r\nName=A\r\nExec=/bin/true\r\n",
            std::vector<std::string> { "/bin/true" } },
        { "Exec of another group does not count", "[Desktop Entry]\nType=Application\nName=A\nExec=/bin/true\n[Desktop Action x]\nExec=/bin/false\n",
            std::vector<std::string> { "/bin/true" } },
        { "its program not installed", "[Desktop Entry]\nType=Application\nName=A\nExec=/nowhere/program %u\n", std::nullopt },
        { "its TryExec not installed", "[Desktop Entry]\nType=Application\nName=A\nTryExec=/nowhere/program\nExec=/bin/true\n",
            std::nullopt },
        { "no application", "[Desktop Entry]\nType=Link\nName=A\nURL=https://example.invalid/\n", std::nullopt },
        { "no key file", "Type=Application\nExec=/bin/true\n", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // The same path is written again for each case, so a result must come from the present
        // content and not from an earlier read.
        test::write_file(dir / "entry.desktop", c.text);
        auto const entry = platform::detail::read_application_entry(dir / "entry.desktop");
        // Stops here on a mismatch, as the comparison below dereferences c.exec.
        ASSERT_EQ(entry.has_value(), c.exec.has_value());
        if (entry) {
            EXPECT_EQ(entry->exec, *c.exec);
        }
    }

    test::write_file(dir / "flags.desktop",
        "[Desktop Entry]\nType=Application\nName=A\nExec=/bin/true\nNoDisplay=true\nHidden=true\nStartupWMClass=game.exe\n");
    auto const flags = platform::detail::read_application_entry(dir / "flags.desktop");
    // Hidden and NoDisplay do not make the read fail. They are handed on as flags, so a caller
    // that lists programs has to look at them itself.
    ASSERT_TRUE(flags);
    EXPECT_TRUE(flags->hidden);
    EXPECT_TRUE(flags->no_display);
    EXPECT_EQ(flags->window_class, "game.exe");

    EXPECT_FALSE(platform::detail::read_application_entry(dir / "missing.desktop"));
    test::make_fifo(dir / "fifo.desktop");
    // Opening a FIFO for reading normally blocks until a writer comes. The outer result says that
    // the call returned without that wait, the inner one that no entry was read.
    auto const fifo = test::without_waiting_on(dir / "fifo.desktop", [&] { return platform::detail::read_application_entry(dir / "fifo.desktop"); });
    ASSERT_TRUE(fifo);
    EXPECT_FALSE(*fifo);
}

TEST(DesktopReader, ReadsATypesDefaultAsTheDesktopDoes)
{
    struct Case {
        char const* what;
        std::string list;
        std::optional<std::string> value;
        std::vector<std::string> ids;
    };
    std::string const type = "x-scheme-handler/roblox";
    // The value keeps the text as listed, including a final ";", while the ids are its separate
    // parts without an empty last one: "a.desktop;b.desktop;" gives two. A line that is neither a
    // group nor a key makes the whole list unusable, even when a valid default stands before it.
    Case const cases[] = {
        { "one id", "[Default Applications]\nx-scheme-handler/roblox=a.desktop\n", "a.desktop", { "a.desktop" } },
        { "several, the value whole", "[Default Applications]\nx-scheme-handler/roblox = a.desktop;b.desktop;\n",
            "a.desktop;b.desktop;", { "a.desktop", "b.desktop" } },
        { "a line ending in CR LF", "[Default Applications]\r\nx-scheme-handler/roblox=a.desktop;\r\n", "a.desktop;", { "a.desktop" } },
        // The desktop's reader keeps the last of a key given twice, also across a group given twice.
        { "a type listed twice", "[Default Applications]\nx-scheme-handler/roblox=a.desktop\nx-scheme-handler/roblox=b.desktop\n",
            "b.desktop", { "b.desktop" } },
        { "a group listed twice",
            "[Default Applications]\nx-scheme-handler/roblox=a.desktop\n[Added Associations]\nx-scheme-handler/roblox=c.desktop;\n"
            "[Default Applications]\nx-scheme-handler/roblox=b.desktop\n",
            "b.desktop", { "b.desktop" } },
        { "another group only", "[Added Associations]\nx-scheme-handler/roblox=a.desktop;\n", std::nullopt, {} },
        { "a list the desktop refuses", "[Default Applications]\nx-scheme-handler/roblox=a.desktop\nstray\n", std::nullopt, {} },
        { "empty", "", std::nullopt, {} },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        auto const read = platform::detail::read_list_default(c.list, type);
        // No default is an empty result, not a result with an empty value.
        ASSERT_EQ(read.has_value(), c.value.has_value());
        if (read) {
            EXPECT_EQ(read->value, *c.value);
            EXPECT_EQ(read->ids, c.ids);
        }
    }
}

// Wine puts its menu's entries in subfolders; their ids name the folders with "-" for "/".
TEST(DesktopReader, FindsAnIdWhereTheDesktopDoes)
{
    test::TempDir dir;
    auto const user = dir / "user" / "applications";
    auto const system = dir / "system" / "applications";
    // Two ids occur twice on purpose: both.desktop lies in both folders, and a-b.desktop can mean
    // the plain file or b.desktop in folder a.
    for (auto const& file : { user / "wine" / "Programs" / "Roblox" / "Roblox Player.desktop",
             user / "wine-protocol-roblox-player.desktop", user / "both.desktop", system / "both.desktop", system / "a-b.desktop",
             system / "a" / "b.desktop", system / "only-system.desktop" })
        test::write_file(file, "[Desktop Entry]\n");
    // This empty folder matches the start of wine-protocol-roblox-player.desktop. A search that
    // takes it for the id's subfolder finds nothing there and must still reach the plain file.
    std::filesystem::create_directories(user / "wine-protocol");
    struct Case {
        char const* id;
        std::optional<std::filesystem::path> file;
    };
    // The last three find nothing: one names a folder's path with no such entry, one uses "/"
    // where an id has "-", and one lacks the .desktop ending.
    Case const cases[] = {
        { "wine-Programs-Roblox-Roblox Player.desktop", user / "wine" / "Programs" / "Roblox" / "Roblox Player.desktop" },
        { "wine-protocol-roblox-player.desktop", user / "wine-protocol-roblox-player.desktop" },
        { "both.desktop", user / "both.desktop" },
        { "only-system.desktop", system / "only-system.desktop" },
        { "a-b.desktop", system / "a-b.desktop" },
        { "wine-Programs-Roblox.desktop", std::nullopt },
        { "wine/Programs/Roblox/Roblox Player.desktop", std::nullopt },
        { "both", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.id);
        // The order of the folders decides, so the user's both.desktop wins over the system's. A
        // folder that does not exist is passed over.
        EXPECT_EQ(platform::detail::find_desktop_id(c.id, { user, dir / "missing", system }), c.file);
    }

    std::map<std::string, std::filesystem::path> visited;
    platform::detail::for_each_desktop_entry({ user, system }, [&](std::string const& id, std::filesystem::path const& file) {
        // emplace reports false for an id already in the map, so a hidden entry that is visited as
        // well fails here.
        EXPECT_TRUE(visited.emplace(id, file).second) << id;
    });
    EXPECT_EQ(visited.at("wine-Programs-Roblox-Roblox Player.desktop"), user / "wine" / "Programs" / "Roblox" / "Roblox Player.desktop");
    EXPECT_EQ(visited.at("both.desktop"), user / "both.desktop");
    // Seven files were written, but both.desktop and a-b.desktop each stand for two of them, which
    // leaves five ids.
    EXPECT_EQ(visited.size(), 5u);
}

} // namespace
