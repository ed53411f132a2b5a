#include "platform/desktop_entries.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntries, NamesTheProgramsTheMenuStarts)
{
    test::TempDir dir;
    auto const user = dir / "user" / "applications";
    auto const system = dir / "system" / "applications";
    struct File {
        std::filesystem::path path;
        char const* text;
    };
    File const files[] = {
        { system / "firefox-esr.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox\nExec=/usr/lib/firefox-esr/firefox-esr %u\n"
            "[Desktop Action new-window]\nExec=/usr/bin/other-program\n" },
        // Wine's own entry: a shortcut started through env and wine, the program named by its window class.
        { user / "wine" / "Programs" / "Notepad++.desktop",
            "[Desktop Entry]\nName=Notepad++\nExec=env WINEPREFIX=\"/home/u/.wine\" wine "
            "C:\\\\\\\\ProgramData\\\\\\\\Notepad++.lnk\nType=Application\nStartupWMClass=notepad++.exe\n" },
        { user / "game.desktop", "[Desktop Entry]\nType=Application\nExec=wine start /unix \"/games/My Game.exe\"\n" },
        { system / "spaced.desktop", "[Desktop Entry]\nType=Application\nExec=\"/opt/My App/My\\sApp\" %F\n" },
        { system / "snap.desktop",
            "[Desktop Entry]\nType=Application\nExec=env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/Spotify %U\n" },
        { system / "gimp.desktop", "[Desktop Entry]\nType=Application\nTryExec=gimp-2.10\nExec=gimp-2.10 %U\n" },
        { system / "flatpak.desktop",
            "[Desktop Entry]\nType=Application\nExec=/usr/bin/flatpak run com.discordapp.Discord\n"
            "StartupWMClass = discord\n" },
        // Nothing from these: hidden, not an application, a shell's command line.
        { system / "settings-daemon.desktop", "[Desktop Entry]\nType=Application\nNoDisplay=true\nExec=gsd-power\n" },
        { system / "gone.desktop", "[Desktop Entry]\nType=Application\nHidden=true\nExec=gone\n" },
        { system / "link.desktop", "[Desktop Entry]\nType=Link\nURL=https://example.invalid/\nExec=linked\n" },
        { system / "shell.desktop", "[Desktop Entry]\nType=Application\nExec=sh -c \"steam-runtime --x\"\n" },
        { system / "no-group.desktop", "Type=Application\nExec=loose\n" },
        { system / "notes.txt", "[Desktop Entry]\nType=Application\nExec=not-an-entry\n" },
        // The user's entry of the same name hides the system's.
        { system / "steam.desktop", "[Desktop Entry]\nType=Application\nExec=/usr/games/steam %U\n" },
        { user / "steam.desktop", "[Desktop Entry]\nType=Application\nHidden=true\n" },
        // Same name in a subfolder is another entry ("wine-steam.desktop").
        { system / "wine" / "steam.desktop", "[Desktop Entry]\nType=Application\nExec=wine steam.exe\n" },
    };
    for (auto const& file : files)
        test::write_file(file.path, file.text);

    auto const entries = platform::desktop_entries_in({ user, dir / "missing" / "applications", system });
    EXPECT_EQ(entries->program_names(),
        (std::set<std::string> { "firefox-esr", "notepad++.exe", "my game.exe", "my app", "spotify", "gimp-2.10",
            "flatpak", "discord", "steam.exe" }));
}

TEST(DesktopEntries, NoFoldersNoNames)
{
    test::TempDir dir;
    EXPECT_TRUE(platform::desktop_entries_in({ dir / "none" })->program_names().empty());
    EXPECT_TRUE(platform::desktop_entries_in({})->program_names().empty());
}

} // namespace
