#include "client/status.h"
#include "client/uri_handler.h"
#include "client_fixture.h"
#include "core/records.h"
#include "platform/linux/desktop/desktop_reader.h"
#include "support/build_paths.h"
#include "support/fake_client.h"
#include "support/program_run.h"

#include <gio/gdesktopappinfo.h>
#include <gtest/gtest.h>

namespace {

using namespace std::chrono_literals;

std::string const PLAYER_LINK = "roblox-player:1+launchmode:play+gameinfo:t0k3n+launchtime:1700000000000"
                                "+placelauncherurl:https%3A%2F%2Fassetgame.roblox.com%2Fgame%2FPlaceLauncher.ashx%3F"
                                "request%3DRequestGame%26placeId%3D1818+browsertrackerid:42+robloxLocale:en_us";

// The real handlers of a desktop whose every folder is the test's own, and the desktop's own
// tools (xdg-mime, xdg-open, desktop-file-validate) run in that sandbox.
class DesktopHandlers : public test::ClientFixture {
protected:
    std::filesystem::path const home = temp / "home";
    std::filesystem::path const config = temp / "config";
    std::filesystem::path const data = temp / "data";
    std::filesystem::path const applications = data / "applications";
    std::filesystem::path const system_data = temp / "system-data";
    std::filesystem::path const mimeapps = config / "mimeapps.list";
    std::filesystem::path const own_entry = applications / "vask-game-links.desktop";
    std::filesystem::path const record = temp / "client-record.json";
    std::unique_ptr<platform::SchemeHandlers> desktop;
    std::vector<pid_t> clients;

    void SetUp() override
    {
        ClientFixture::SetUp();
        environment.variables["HOME"] = home.string();
        environment.variables["XDG_CONFIG_HOME"] = config.string();
        environment.variables["XDG_DATA_HOME"] = data.string();
        environment.variables["XDG_DATA_DIRS"] = system_data.string();
        environment.variables["XDG_CONFIG_DIRS"] = (temp / "system-config").string();
        environment.variables["XDG_CURRENT_DESKTOP"] = "X-Generic";
        own_exe = test::vask_binary().string();
        desktop = platform::desktop_scheme_handlers(environment, own_exe);
        std::filesystem::create_directories(home);
    }

    void TearDown() override
    {
        for (pid_t pid : clients)
            test::stop_process(pid);
    }

    client::Platform desktop_platform() { return { environment, processes, starter, *desktop, own_exe }; }

    // The sandbox's environment for the desktop's tools and the programs they start: every XDG_
    // variable the test's own. xdg-open hands a link to its handler only where a display is named;
    // none is reached on the generic desktop.
    std::map<std::string, std::string> sandbox()
    {
        auto variables = test::environment_with({
            { "APPDATA", (temp / "AppData").string() },
            { "LOCALAPPDATA", local.string() },
            { "ProgramFiles(x86)", program_files.string() },
            { "VASK_FAKE_CLIENT_RECORD", record.string() },
            { "VASK_FAKE_CLIENT_LIFETIME", "30" },
            { "DISPLAY", ":1999" },
            { "WAYLAND_DISPLAY", std::nullopt },
            { "BROWSER", "false" }, // a link without a handler goes nowhere, never to a web browser
        });
        std::erase_if(variables, [](auto const& variable) { return variable.first.starts_with("XDG_"); });
        for (auto const& [name, value] : environment.variables)
            variables[name] = value;
        variables["XDG_RUNTIME_DIR"] = (temp / "runtime").string();
        return variables;
    }

    std::string query_default(std::string const& scheme)
    {
        auto result = test::run_program({ "xdg-mime", "query", "default", "x-scheme-handler/" + scheme }, sandbox());
        EXPECT_EQ(result.exit_code, 0);
        while (!result.output.empty() && result.output.back() == '\n')
            result.output.pop_back();
        return result.output;
    }

    void make_default(std::string const& entry, std::string const& scheme)
    {
        ASSERT_EQ(test::run_program({ "xdg-mime", "default", entry, "x-scheme-handler/" + scheme }, sandbox()).exit_code, 0);
    }

    // An entry of another program that handles the schemes given, as Wine makes one for the client's.
    void install_entry(std::filesystem::path const& folder, std::string const& name, std::string const& schemes)
    {
        test::write_file(folder / name,
            "[Desktop Entry]\nType=Application\nName=" + name + "\nExec=/bin/true %u\nMimeType=" + schemes
                + "\nNoDisplay=true\n");
    }

    test::ProgramResult validate(std::filesystem::path const& entry)
    {
        return test::run_program({ "desktop-file-validate", entry.string() }, sandbox());
    }
};

TEST_F(DesktopHandlers, RegisteringMakesTheDesktopStartVaskWithTheLink)
{
    auto const exe = test::install_fake_client(local, "version-1");
    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");
    EXPECT_EQ(query_default("roblox"), "vask-game-links.desktop");
    EXPECT_TRUE(client::protocol_registered(desktop_platform()));
    EXPECT_EQ(test::read_file(mimeapps),
        "[Default Applications]\nx-scheme-handler/roblox-player=vask-game-links.desktop;\n"
        "x-scheme-handler/roblox=vask-game-links.desktop;\n");

    auto const entry = test::read_file(own_entry);
    EXPECT_NE(entry.find("\nExec=" + own_exe + " --uri %u\n"), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nMimeType=x-scheme-handler/roblox-player;x-scheme-handler/roblox;\n"), std::string::npos);
    EXPECT_NE(entry.find("\nNoDisplay=true\n"), std::string::npos);
    auto const validated = validate(own_entry);
    EXPECT_EQ(validated.exit_code, 0) << validated.output;
    // The desktop's cache of the folder knows the entry.
    EXPECT_NE(test::read_file(applications / "mimeinfo.cache").find("x-scheme-handler/roblox-player=vask-game-links.desktop;"),
        std::string::npos);

    // What a browser does with a Play button's link.
    ASSERT_EQ(test::run_program({ "xdg-open", PLAYER_LINK }, sandbox()).exit_code, 0);
    auto client = test::wait_for_record(record, 20s);
    ASSERT_TRUE(client);
    clients.push_back(client->pid);
    EXPECT_EQ(client->argv, (std::vector<std::string> { exe.string(), PLAYER_LINK }));
}

TEST_F(DesktopHandlers, UnregisteringGivesTheEarlierDefaultBackAndKeepsEveryOtherLine)
{
    install_entry(applications, "wine-protocol-roblox-player.desktop", "x-scheme-handler/roblox-player;");
    install_entry(applications, "browser.desktop", "x-scheme-handler/https;");
    std::string const others = "# kept as written\r\n"
                               "[Added Associations]\n"
                               "x-scheme-handler/https=browser.desktop;\n"
                               "\n"
                               "[Default Applications]\n"
                               "  text/html = browser.desktop\n"
                               "x-scheme-handler/https=browser.desktop\n"
                               "\n"
                               "[Removed Associations]\n"
                               "image/png=browser.desktop;";
    for (bool const linked : { false, true }) {
        SCOPED_TRACE(linked ? "a list that is a link" : "a plain list");
        std::filesystem::remove_all(config);
        std::filesystem::remove_all(temp / "dotfiles");
        std::filesystem::remove_all(temp / "AppData");
        test::write_file(mimeapps, others);
        make_default("wine-protocol-roblox-player.desktop", "roblox-player");
        auto const list = linked ? temp / "dotfiles" / "mimeapps.list" : mimeapps;
        if (linked) {
            // xdg-mime replaces a link with a file, so the link is made after it has written.
            test::write_file(list, test::read_file(mimeapps));
            std::filesystem::remove(mimeapps);
            std::filesystem::create_symlink(list, mimeapps);
        }
        auto const before = test::read_file(list);
        std::string const earlier = "x-scheme-handler/roblox-player=wine-protocol-roblox-player.desktop\n";
        ASSERT_NE(before.find(earlier), std::string::npos) << before;

        ASSERT_TRUE(client::register_protocol(desktop_platform()));
        EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");
        EXPECT_EQ(core::load_settings().protocolBackup,
            (std::map<std::string, std::string> { { "roblox-player", "wine-protocol-roblox-player.desktop" } }));
        // The earlier default's line is taken over in place, the new scheme follows it, and
        // nothing else changes.
        auto taken = before;
        taken.replace(taken.find(earlier), earlier.size(),
            "x-scheme-handler/roblox-player=vask-game-links.desktop;\nx-scheme-handler/roblox=vask-game-links.desktop;\n");
        EXPECT_EQ(test::read_file(list), taken);

        ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
        EXPECT_EQ(test::read_file(list), before);
        EXPECT_EQ(std::filesystem::is_symlink(mimeapps), linked);
        EXPECT_EQ(query_default("roblox-player"), "wine-protocol-roblox-player.desktop");
        EXPECT_EQ(query_default("roblox"), "");
        EXPECT_FALSE(std::filesystem::exists(own_entry));
        // The folder had no cache before the links were taken, and has none again.
        EXPECT_FALSE(std::filesystem::exists(applications / "mimeinfo.cache"));
        EXPECT_FALSE(client::protocol_registered(desktop_platform()));
    }
}

// What the desktop started before comes back as it was written: an entry in Wine's subfolders, a
// list of several entries, a list of CR LF lines.
TEST_F(DesktopHandlers, TheEarlierDefaultComesBackExactly)
{
    install_entry(applications / "wine" / "Programs" / "Roblox", "Roblox Player.desktop", "x-scheme-handler/roblox-player;");
    install_entry(applications, "wine-protocol-roblox-player.desktop", "x-scheme-handler/roblox-player;");
    install_entry(applications, "a.desktop", "x-scheme-handler/roblox-player;");
    install_entry(system_data / "applications", "b.desktop", "x-scheme-handler/roblox-player;");
    struct Case {
        char const* what;
        std::string before;
        std::string backup;
        std::string queried; // what the desktop's tool names once the links are given back
    };
    Case const cases[] = {
        { "an entry in Wine's subfolders",
            "[Default Applications]\nx-scheme-handler/roblox-player=wine-Programs-Roblox-Roblox Player.desktop\n",
            "wine-Programs-Roblox-Roblox Player.desktop", "" },
        { "several entries", "[Default Applications]\nx-scheme-handler/roblox-player=a.desktop;b.desktop;\ntext/html=a.desktop\n",
            "a.desktop;b.desktop;", "a.desktop" },
        { "lines ending in CR LF",
            "[Added Associations]\r\nx-scheme-handler/https=a.desktop;\r\n\r\n[Default Applications]\r\n"
            "x-scheme-handler/roblox-player=wine-protocol-roblox-player.desktop;\r\n# kept\r\n",
            "wine-protocol-roblox-player.desktop;", "wine-protocol-roblox-player.desktop" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(temp / "AppData");
        test::write_file(mimeapps, c.before);
        ASSERT_TRUE(client::register_protocol(desktop_platform()));
        EXPECT_EQ(core::load_settings().protocolBackup, (std::map<std::string, std::string> { { "roblox-player", c.backup } }));
        EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");
        EXPECT_EQ(query_default("roblox"), "vask-game-links.desktop");

        ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
        EXPECT_EQ(test::read_file(mimeapps), c.before);
        // The desktop tool's own lookup takes a subfolder's entry for a vendor's and finds none.
        if (!c.queried.empty()) {
            EXPECT_EQ(query_default("roblox-player"), c.queried);
        }
    }

    // Of a type given twice, the desktop's reader takes the last, which is the one given back.
    test::write_file(mimeapps, "[Default Applications]\nx-scheme-handler/roblox-player=a.desktop\nx-scheme-handler/roblox-player=b.desktop\n");
    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    EXPECT_EQ(core::load_settings().protocolBackup.at("roblox-player"), "b.desktop");
    EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");
    ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
    EXPECT_EQ(test::read_file(mimeapps), "[Default Applications]\nx-scheme-handler/roblox-player=b.desktop\n");
}

// The earlier default may name an entry whose program can't be found right now (Wine's, while no
// Wine is on the PATH): the desktop's lookup passes over it, but it is what the player set. It is
// kept as the backup and given back byte for byte, also once its entry has gone.
TEST_F(DesktopHandlers, AnEarlierDefaultThatCannotStartNowIsKeptAndGivenBack)
{
    auto const wine_entry = applications / "wine" / "Programs" / "Roblox Player.desktop";
    install_entry(system_data / "applications", "b.desktop", "x-scheme-handler/roblox-player;");
    test::write_file(temp / "system-config" / "mimeapps.list", "[Default Applications]\nx-scheme-handler/roblox-player=b.desktop\n");
    std::string const before = "[Default Applications]\r\n"
                                "x-scheme-handler/roblox-player=wine-Programs-Roblox Player.desktop\r\n"
                                "text/html=b.desktop\r\n";
    for (bool const entry_stays : { true, false }) {
        SCOPED_TRACE(entry_stays ? "its entry stays" : "its entry is removed meanwhile");
        std::filesystem::remove_all(temp / "AppData");
        test::write_file(wine_entry,
            "[Desktop Entry]\nType=Application\nName=Roblox Player\nExec=" + (temp / "no-wine" / "wine").string()
                + " RobloxPlayerLauncher.exe %u\nMimeType=x-scheme-handler/roblox-player;\nNoDisplay=true\n");
        test::write_file(mimeapps, before);
        ASSERT_EQ(desktop->default_handler("roblox-player"), "b.desktop");

        ASSERT_TRUE(client::register_protocol(desktop_platform()));
        EXPECT_EQ(core::load_settings().protocolBackup,
            (std::map<std::string, std::string> { { "roblox-player", "wine-Programs-Roblox Player.desktop" } }));
        EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");

        if (!entry_stays)
            std::filesystem::remove(wine_entry);
        ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
        EXPECT_EQ(test::read_file(mimeapps), before);
        EXPECT_EQ(desktop->default_handler("roblox-player"), "b.desktop");
    }
}

// The earlier default's entries may be missing when the links are taken or given back (an app
// being reinstalled, a folder of entries this session's XDG_DATA_DIRS leaves out): the player's
// line comes back byte for byte all the same, and the desktop starts it again once it is there.
// A default that only a list read after the user's gave stays there, and the user's list gets none.
TEST_F(DesktopHandlers, TheEarlierDefaultComesBackWhetherOrNotItsEntryIsThere)
{
    auto const other = applications / "other.desktop";
    auto const system_list = temp / "system-config" / "mimeapps.list";
    struct Case {
        char const* what;
        std::string user_list; // none when empty
        std::string system_list; // none when empty
        bool at_take;
        bool at_give_back;
        std::string backup;
    };
    std::string const single
        = "[Default Applications]\r\nx-scheme-handler/roblox-player=other.desktop\r\ntext/html=other.desktop\r\n";
    std::string const several
        = "# mine\n[Default Applications]\nx-scheme-handler/roblox-player=gone.desktop;other.desktop;\n\n"
          "[Added Associations]\nx-scheme-handler/roblox-player=other.desktop;\n";
    std::string const from_system = "[Default Applications]\nx-scheme-handler/roblox-player=other.desktop\n";
    Case const cases[] = {
        { "its entry removed after the take", single, "", true, false, "other.desktop" },
        { "several entries, none left", several, "", true, false, "gone.desktop;other.desktop;" },
        { "its entry missing at the take and back again", single, "", false, true, "other.desktop" },
        { "its entry missing all along", several, "", false, false, "gone.desktop;other.desktop;" },
        { "given by the system's list, its entry removed since", "", from_system, true, false, "other.desktop" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove_all(temp / "AppData");
        std::filesystem::remove_all(config);
        std::filesystem::remove_all(temp / "system-config");
        std::filesystem::remove(other);
        if (!c.user_list.empty())
            test::write_file(mimeapps, c.user_list);
        if (!c.system_list.empty())
            test::write_file(system_list, c.system_list);
        if (c.at_take)
            install_entry(applications, "other.desktop", "x-scheme-handler/roblox-player;");

        ASSERT_TRUE(client::register_protocol(desktop_platform()));
        EXPECT_EQ(core::load_settings().protocolBackup,
            (std::map<std::string, std::string> { { "roblox-player", c.backup } }));
        EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");

        if (c.at_give_back)
            install_entry(applications, "other.desktop", "x-scheme-handler/roblox-player;");
        else
            std::filesystem::remove(other);
        ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
        if (c.user_list.empty()) {
            EXPECT_FALSE(std::filesystem::exists(mimeapps));
        } else {
            EXPECT_EQ(test::read_file(mimeapps), c.user_list);
        }
        if (!c.system_list.empty()) {
            EXPECT_EQ(test::read_file(system_list), c.system_list);
        }
        EXPECT_EQ(desktop->default_handler("roblox-player"),
            c.at_give_back ? std::optional<std::string>(c.backup) : std::nullopt);
        EXPECT_FALSE(std::filesystem::exists(own_entry));
    }
}

// A handler kept in the settings that would break its line apart is not written back: no other
// line of the list may change for it.
TEST_F(DesktopHandlers, AKeptHandlerThatIsNoOneLineIsNotWrittenBack)
{
    std::string const before = "[Default Applications]\ntext/html=other.desktop\n";
    test::write_file(mimeapps, before);
    ASSERT_TRUE(desktop->take({ "roblox-player" }));
    ASSERT_TRUE(desktop->give_back({ { "roblox-player", "a.desktop\ntext/html=b.desktop" } }));
    EXPECT_EQ(test::read_file(mimeapps), before);
}

// A desktop's own list comes before the common one: the links are taken there, and given back there.
TEST_F(DesktopHandlers, ADesktopsOwnListIsWhereTheLinksAreTaken)
{
    install_entry(applications, "other.desktop", "x-scheme-handler/roblox-player;x-scheme-handler/roblox;");
    auto const own_list = config / "x-generic-mimeapps.list";
    std::string const before = "[Default Applications]\nx-scheme-handler/roblox-player=other.desktop\n";
    test::write_file(own_list, before);
    ASSERT_EQ(query_default("roblox-player"), "other.desktop");

    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    EXPECT_EQ(query_default("roblox-player"), "vask-game-links.desktop");
    EXPECT_EQ(query_default("roblox"), "vask-game-links.desktop");
    EXPECT_EQ(test::read_file(own_list), "[Default Applications]\nx-scheme-handler/roblox-player=vask-game-links.desktop;\n");
    EXPECT_EQ(test::read_file(mimeapps), "[Default Applications]\nx-scheme-handler/roblox=vask-game-links.desktop;\n");
    EXPECT_TRUE(client::protocol_registered(desktop_platform()));
    EXPECT_EQ(core::load_settings().protocolBackup.at("roblox-player"), "other.desktop");

    ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
    EXPECT_EQ(test::read_file(own_list), before);
    EXPECT_EQ(query_default("roblox-player"), "other.desktop");
    // The common list, made for the other scheme, goes with it.
    EXPECT_FALSE(std::filesystem::exists(mimeapps));
}

// Registering reports success only when the desktop's lookup names Vask afterwards; otherwise
// nothing of the desktop's is changed, and the message says why.
TEST_F(DesktopHandlers, NoSuccessIsReportedThatIsNotInForce)
{
    install_entry(applications, "other.desktop", "x-scheme-handler/roblox-player;");
    // A desktop's own list that the editor refuses, but whose line the desktop's tool still reads.
    auto const own_list = config / "x-generic-mimeapps.list";
    std::string const damaged = "[Default Applications]\nx-scheme-handler/roblox-player=other.desktop\nstray line\n";
    test::write_file(own_list, damaged);
    auto registered = client::register_protocol(desktop_platform());
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), "The desktop's list of default applications " + own_list.string()
            + " is damaged (line 3 is neither a group, a key nor a comment), so Vask left it as it was.");
    EXPECT_EQ(query_default("roblox-player"), "other.desktop");
    EXPECT_EQ(test::read_file(own_list), damaged);
    EXPECT_FALSE(std::filesystem::exists(mimeapps));
    EXPECT_FALSE(std::filesystem::exists(own_entry));
    EXPECT_FALSE(client::protocol_registered(desktop_platform()));
    EXPECT_EQ(core::load_settings(), core::Settings {});
    std::filesystem::remove(own_list);

    // A program the desktop cannot start from its entry: a "%" in its path is written "%%", as the
    // entry rules ask, which the desktop's reader does not take back.
    auto const program = temp / "programs" / "50%" / "vask";
    std::filesystem::create_directories(program.parent_path());
    std::filesystem::copy_file(test::fake_client_program(), program);
    auto const handlers_here = platform::desktop_scheme_handlers(environment, program);
    client::Platform here { environment, processes, starter, *handlers_here, program.string() };
    registered = client::register_protocol(here);
    ASSERT_FALSE(registered);
    EXPECT_EQ(registered.error(), "The desktop can't start Vask for roblox-player links, so Vask left them as they were.");
    EXPECT_EQ(query_default("roblox-player"), "other.desktop");
    EXPECT_FALSE(std::filesystem::exists(mimeapps));
    EXPECT_FALSE(std::filesystem::exists(own_entry));
    EXPECT_FALSE(client::protocol_registered(here));
}

TEST_F(DesktopHandlers, AnotherProgramTakingASchemeTurnsTheHandlerOff)
{
    install_entry(applications, "other-launcher.desktop", "x-scheme-handler/roblox;");
    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    ASSERT_TRUE(client::status(desktop_platform())->at("handler").get<bool>());
    make_default("other-launcher.desktop", "roblox");
    EXPECT_FALSE(client::status(desktop_platform())->at("handler").get<bool>());

    // A copy of the program elsewhere finds the handler set up for another executable.
    ASSERT_TRUE(client::register_protocol(desktop_platform()));
    auto const elsewhere = platform::desktop_scheme_handlers(environment, "/opt/other-copy/vask");
    client::Platform other { environment, processes, starter, *elsewhere, "/opt/other-copy/vask" };
    EXPECT_TRUE(client::protocol_registered(desktop_platform()));
    EXPECT_FALSE(client::protocol_registered(other));

    // Giving the schemes back leaves a scheme another program took to it.
    make_default("other-launcher.desktop", "roblox");
    ASSERT_TRUE(client::unregister_protocol(desktop_platform()));
    EXPECT_EQ(query_default("roblox"), "other-launcher.desktop");
    EXPECT_EQ(query_default("roblox-player"), "");
}

TEST_F(DesktopHandlers, ADamagedListIsRefusedAndLeftAsItWas)
{
    struct Case {
        std::string name;
        std::string text;
        std::string why;
    };
    Case const cases[] = {
        { "a stray line", "[Default Applications]\ntext/html=browser.desktop\nthis is no key\n",
            "line 3 is neither a group, a key nor a comment" },
        { "a key before any group", "text/html=browser.desktop\n", "line 1 gives a key before the first group" },
        { "a broken group", "[Default Applications\n", "line 1 is not a well-formed group name" },
        { "not UTF-8", "[Default Applications]\ntext/html=br\xffwser.desktop\n", "it is not UTF-8 text" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        test::write_file(mimeapps, c.text);
        auto registered = client::register_protocol(desktop_platform());
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), "The desktop's list of default applications " + mimeapps.string() + " is damaged ("
                + c.why + "), so Vask left it as it was.");
        // Nothing is wished that did not take effect, so no start tries it again.
        EXPECT_FALSE(core::load_settings().handlerWanted);
        // Nothing of Vask's is in the list to give back: switching off changes nothing there.
        EXPECT_TRUE(client::unregister_protocol(desktop_platform()));
        EXPECT_EQ(test::read_file(mimeapps), c.text);
        EXPECT_FALSE(std::filesystem::exists(own_entry));
    }
}

TEST_F(DesktopHandlers, TheDefaultIsTheFirstInstalledEntryInTheDesktopsOrder)
{
    install_entry(applications, "user.desktop", "x-scheme-handler/roblox;");
    install_entry(system_data / "applications", "system.desktop", "x-scheme-handler/roblox;");
    install_entry(applications / "wine", "protocol.desktop", "x-scheme-handler/roblox;");
    struct Case {
        std::string name;
        std::vector<std::pair<std::filesystem::path, std::string>> lists;
        std::string expected;
    };
    auto const line = [](std::string const& value) { return "[Default Applications]\nx-scheme-handler/roblox=" + value + "\n"; };
    Case const cases[] = {
        { "none", {}, "" },
        { "the user's list", { { mimeapps, line("user.desktop") } }, "user.desktop" },
        { "an entry in a subfolder", { { mimeapps, line("wine-protocol.desktop") } }, "wine-protocol.desktop" },
        { "the desktop's own list first", { { config / "x-generic-mimeapps.list", line("system.desktop") }, { mimeapps, line("user.desktop") } },
            "system.desktop" },
        { "the user's configuration before the system's",
            { { temp / "system-config" / "mimeapps.list", line("system.desktop") }, { mimeapps, line("user.desktop") } }, "user.desktop" },
        { "the data folders last", { { system_data / "applications" / "mimeapps.list", line("system.desktop") } }, "system.desktop" },
        { "a missing entry is passed over", { { mimeapps, line("gone.desktop") }, { applications / "mimeapps.list", line("user.desktop") } },
            "user.desktop" },
        { "a damaged list counts for nothing", { { mimeapps, "x-scheme-handler/roblox=user.desktop\n" } }, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        for (auto const& file : { mimeapps, config / "x-generic-mimeapps.list", temp / "system-config" / "mimeapps.list",
                 system_data / "applications" / "mimeapps.list", applications / "mimeapps.list" })
            std::filesystem::remove(file);
        for (auto const& [file, text] : c.lists)
            test::write_file(file, text);
        EXPECT_EQ(desktop->default_handler("roblox").value_or(""), c.expected);
        // Where no list names a default, the desktop picks among the entries by itself.
        if (!c.expected.empty()) {
            EXPECT_EQ(query_default("roblox"), c.expected);
        }
    }
    // Where a list names several entries, the first one installed is the default, and the handler
    // is the list's value whole.
    test::write_file(mimeapps, line("gone.desktop;system.desktop;user.desktop;"));
    EXPECT_EQ(desktop->default_handler("roblox"), "gone.desktop;system.desktop;user.desktop;");
    EXPECT_TRUE(desktop->exists("gone.desktop;system.desktop;"));
    EXPECT_FALSE(desktop->exists("gone.desktop;"));
    EXPECT_FALSE(desktop->is_own("gone.desktop;vask-game-links.desktop;"));
}

// The desktop's own reader (GIO) starts the entry with exactly the program and link, whatever
// the folder names around the program hold.
TEST_F(DesktopHandlers, NoFolderNameChangesWhatTheEntryStarts)
{
    env.set("VASK_FAKE_CLIENT_RECORD", record.string()).set("VASK_FAKE_CLIENT_LIFETIME", "30");
    std::string const folders[] = {
        "plain",
        "with space",
        "quotes \"double\" and 'single'",
        "shell $HOME `id` ; | & > < * ? # ( ) ~",
        "back\\slash and \\\\ two",
        " leading space",
        "tab\tand\nline feed",
    };
    for (auto const& folder : folders) {
        SCOPED_TRACE(folder);
        std::filesystem::remove(record);
        auto const program = temp / "programs" / folder / "vask";
        std::filesystem::create_directories(program.parent_path());
        std::filesystem::copy_file(test::fake_client_program(), program, std::filesystem::copy_options::overwrite_existing);
        auto const handlers_here = platform::desktop_scheme_handlers(environment, program);
        ASSERT_TRUE(handlers_here->take({ "roblox-player" }));
        EXPECT_TRUE(handlers_here->own_handler_current());
        auto const validated = validate(own_entry);
        EXPECT_EQ(validated.exit_code, 0) << validated.output;

        GDesktopAppInfo* info = g_desktop_app_info_new_from_filename(own_entry.c_str());
        ASSERT_NE(info, nullptr);
        GList* uris = g_list_append(nullptr, const_cast<char*>(PLAYER_LINK.c_str()));
        GError* error = nullptr;
        EXPECT_TRUE(g_app_info_launch_uris(G_APP_INFO(info), uris, nullptr, &error)) << (error ? error->message : "");
        g_clear_error(&error);
        g_list_free(uris);
        g_object_unref(info);

        auto client = test::wait_for_record(record, 20s);
        ASSERT_TRUE(client);
        clients.push_back(client->pid);
        EXPECT_EQ(client->argv, (std::vector<std::string> { program.string(), "--uri", PLAYER_LINK }));
    }
}

TEST_F(DesktopHandlers, APathNoEntryCanHoldIsRefused)
{
    for (std::string const& path : { std::string("relative/vask"), std::string("/opt/bell\a/vask"), std::string("/opt/\xff/vask") }) {
        SCOPED_TRACE(path);
        auto const handlers_here = platform::desktop_scheme_handlers(environment, path);
        auto taken = handlers_here->take({ "roblox-player" });
        ASSERT_FALSE(taken);
        EXPECT_TRUE(taken.error().ends_with("cannot be written into a desktop entry.")) << taken.error();
        EXPECT_FALSE(std::filesystem::exists(own_entry));
        EXPECT_FALSE(std::filesystem::exists(mimeapps));
    }
}

} // namespace
