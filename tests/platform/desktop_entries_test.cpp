#include "platform/desktop_entries.h"

#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

TEST(DesktopEntries, NamesTheProgramsTheMenuStarts)
{
    test::TempDir dir;
    auto const user = dir / "user" / "applications";
    auto const system = dir / "system" / "applications";
    // The programs the entries start are installed here; the desktop passes over an entry whose
    // program is not installed.
    auto const bin = dir / "bin";
    for (char const* program : { "firefox-esr", "My App", "gimp-2.10", "flatpak", "steam", "wine", "gsd-power", "java" }) {
        test::write_file(bin / program, "#!/bin/sh\n");
        std::filesystem::permissions(bin / program, std::filesystem::perms::owner_all);
    }
    test::EnvGuard environment;
    environment.set("PATH", bin.string() + ":/usr/bin:/bin");
    struct File {
        std::filesystem::path path;
        std::string text;
    };
    File const files[] = {
        { system / "firefox-esr.desktop",
            "[Desktop Entry]\nType=Application\nName=Firefox\nExec=" + (bin / "firefox-esr").string() + " %u\n"
            "[Desktop Action new-window]\nExec=/usr/bin/other-program\n" },
        // Wine's own entry: a shortcut started through env and wine, the program named by its window class.
        { user / "wine" / "Programs" / "Notepad++.desktop",
            "[Desktop Entry]\nName=Notepad++\nExec=env WINEPREFIX=\"/home/u/.wine\" wine "
            "C:\\\\\\\\ProgramData\\\\\\\\Notepad++.lnk\nType=Application\nStartupWMClass=notepad++.exe\n" },
        { user / "game.desktop", "[Desktop Entry]\nType=Application\nName=Game\nExec=wine start /unix \"/games/My Game.exe\"\n" },
        { system / "spaced.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=\"" + bin.string() + "/My\\sApp\" %F\n" },
        { system / "snap.desktop",
            "[Desktop Entry]\nType=Application\nName=Spotify\nExec=env BAMF_DESKTOP_FILE_HINT=/x.desktop /snap/bin/Spotify %U\n" },
        { system / "gimp.desktop", "[Desktop Entry]\nType=Application\nName=GIMP\nTryExec=gimp-2.10\nExec=gimp-2.10 %U\n" },
        { system / "flatpak.desktop",
            "[Desktop Entry]\nType=Application\nName=Discord\nExec=flatpak run com.discordapp.Discord\n"
            "StartupWMClass = discord\n" },
        // The runtime is named; whether it is offered is the caller's rule.
        { system / "minecraft.desktop", "[Desktop Entry]\nType=Application\nName=Minecraft\nExec=java -jar /opt/mc.jar\n" },
        // Nothing from these: hidden, not an application, not installed, no entry.
        { system / "settings-daemon.desktop", "[Desktop Entry]\nType=Application\nName=Power\nNoDisplay=true\nExec=gsd-power\n" },
        { system / "gone.desktop", "[Desktop Entry]\nType=Application\nName=Gone\nHidden=true\nExec=firefox-esr\n" },
        { system / "link.desktop", "[Desktop Entry]\nType=Link\nName=Link\nURL=https://example.invalid/\nExec=linked\n" },
        { system / "uninstalled.desktop", "[Desktop Entry]\nType=Application\nName=Old\nExec=/opt/removed/old-game\n" },
        { system / "no-group.desktop", "Type=Application\nExec=firefox-esr\n" },
        { system / "notes.txt", "[Desktop Entry]\nType=Application\nName=Notes\nExec=firefox-esr\n" },
        // The user's entry of the same name hides the system's.
        { system / "steam.desktop", "[Desktop Entry]\nType=Application\nName=Steam\nExec=steam %U\n" },
        { user / "steam.desktop", "[Desktop Entry]\nType=Application\nName=Steam\nExec=steam\nHidden=true\n" },
        // Same name in a subfolder is another entry ("wine-steam.desktop").
        { system / "wine" / "steam.desktop", "[Desktop Entry]\nType=Application\nName=Steam\nExec=wine steam.exe\n" },
    };
    for (auto const& file : files)
        test::write_file(file.path, file.text);

    auto const entries = platform::desktop_entries_in({ user, dir / "missing" / "applications", system });
    EXPECT_EQ(entries->program_names(),
        (std::set<std::string> { "firefox-esr", "notepad++.exe", "my game.exe", "my app", "spotify", "gimp-2.10",
            "flatpak", "discord", "java", "steam.exe" }));
}

TEST(DesktopEntries, NoFoldersNoNames)
{
    test::TempDir dir;
    EXPECT_TRUE(platform::desktop_entries_in({ dir / "none" })->program_names().empty());
    EXPECT_TRUE(platform::desktop_entries_in({})->program_names().empty());
}

} // namespace
