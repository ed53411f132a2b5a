/*
 * Checks how the program takes the link schemes over from the desktop, gives them back, and adopts
 * an earlier file of registry values. The desktop is a fake whose defaults, installed handlers and
 * refusals the tests set directly, while the wish to be the handler and the backups go through the
 * settings file on disk. Registering stores the wish together with the handlers it displaces;
 * unregistering hands the schemes to those backups and then clears both. When either the desktop
 * or the settings fail, neither may end up changed.
 */
#include "client/uri_handler.h"
#include "client_fixture.h"
#include "core/records.h"
#include "support/file_size_limit.h"

#include <gtest/gtest.h>

namespace {

using Backups = std::map<std::string, std::string>;

class UriHandler : public test::ClientFixture {
protected:
    // The name under which the fake desktop knows our handler. The case tables write the word ours
    // in its place.
    std::string ours() { return handlers.own; }

    // Starts from default settings, so whatever was stored before is replaced as a whole. A failed
    // ASSERT returns only from this helper; the calling test is marked as failed but runs on.
    void save_settings(bool wanted, Backups backups)
    {
        core::Settings settings;
        settings.handlerWanted = wanted;
        settings.protocolBackup = std::move(backups);
        ASSERT_TRUE(core::save_settings(settings));
    }
};

TEST_F(UriHandler, RegisteringTakesBothSchemesAndKeepsTheEarlierHandlers)
{
    // Only one of the two schemes has a handler, so a single call covers both a displaced handler
    // and a scheme that was free.
    handlers.defaults = { { "roblox-player", "wine-protocol-roblox-player.desktop" } };
    ASSERT_TRUE(client::register_protocol(platform()));
    EXPECT_EQ(handlers.defaults, (Backups { { "roblox-player", ours() }, { "roblox", ours() } }));
    auto const settings = core::load_settings();
    EXPECT_TRUE(settings.handlerWanted);
    // A scheme that had no handler gets no backup.
    EXPECT_EQ(settings.protocolBackup, (Backups { { "roblox-player", "wine-protocol-roblox-player.desktop" } }));
    EXPECT_TRUE(client::protocol_registered(platform()));

    // A second registration finds its own handler and keeps the first backups.
    ASSERT_TRUE(client::register_protocol(platform()));
    // A backup taken now would name our own handler and push out the wine-protocol one, leaving
    // nothing to go back to.
    EXPECT_EQ(core::load_settings().protocolBackup, settings.protocolBackup);
}

TEST_F(UriHandler, RegisteringReplacesAnEarlierBackupOfASchemeOnly)
{
    // The old roblox backup must give way to new.desktop, the handler in place at the time of the
    // call. The entry for other is no scheme being taken, so it has to survive the save.
    save_settings(false, { { "roblox", "old.desktop" }, { "other", "kept.desktop" } });
    handlers.defaults = { { "roblox", "new.desktop" } };
    ASSERT_TRUE(client::register_protocol(platform()));
    EXPECT_EQ(core::load_settings().protocolBackup, (Backups { { "roblox", "new.desktop" }, { "other", "kept.desktop" } }));
}

TEST_F(UriHandler, AFailedSettingsSaveLeavesTheDesktopAlone)
{
    handlers.defaults = { { "roblox", "other.desktop" } };
    // The limit lives only as long as the lambda, so it covers the registration and none of the
    // checks that follow.
    auto const registered = [&] {
        // A disk that takes nothing more makes the save fail.
        test::FileSizeLimit full(4);
        return client::register_protocol(platform());
    }();
    ASSERT_FALSE(registered);
    EXPECT_FALSE(registered.error().empty());
    // Had the desktop been changed without a saved backup, the name other.desktop would be lost
    // and could never be given back.
    EXPECT_EQ(handlers.defaults, (Backups { { "roblox", "other.desktop" } }));
    EXPECT_FALSE(handlers.own_installed);
}

// A refusal of the desktop is passed on and stores no wish: a start would only try again in vain
// what the player was just told was refused. What was stored before stays as it was.
TEST_F(UriHandler, ARefusalOfTheDesktopIsPassedOnAndStoresNothing)
{
    struct Case {
        char const* what;
        bool wanted;
        Backups backups;
    };
    Case const cases[] = {
        { "switched on from off", false, {} },
        { "taken again at a start", true, { { "roblox-player", "earlier.desktop" } } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Stores a known state for the case, which the refused call must leave as it is.
        save_settings(c.wanted, c.backups);
        handlers.defaults = { { "roblox-player", "other.desktop" } };
        // The fake answers with this text, and the caller has to get it word for word.
        handlers.refusal = "The desktop's list of default applications is damaged.";
        auto registered = client::register_protocol(platform());
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), *handlers.refusal);
        EXPECT_EQ(handlers.defaults.at("roblox-player"), "other.desktop");
        // In the second case the handler in place is other.desktop, yet the backup must still be
        // earlier.desktop: a refused attempt may not replace it.
        auto const settings = core::load_settings();
        EXPECT_EQ(settings.handlerWanted, c.wanted);
        EXPECT_EQ(settings.protocolBackup, c.backups);
        EXPECT_FALSE(client::protocol_registered(platform()));
    }
}

TEST_F(UriHandler, UnregisteringGivesEachSchemeBack)
{
    struct Case {
        std::string name;
        std::optional<std::string> before; // the scheme's default; "ours" for our own
        std::optional<std::string> backup;
        bool backup_installed;
        bool given_back; // whether the scheme is handed back at all
        std::optional<std::string> to; // the handler it is handed to
    };
    // A scheme is handed back only while our handler still holds it. The backup goes along even
    // when it is not installed at the moment. A backup that names our own handler counts as none,
    // since returning the scheme to ourselves would give nothing back.
    Case const cases[] = {
        { "backup still installed", "ours", "wine-protocol.desktop", true, true, "wine-protocol.desktop" },
        { "backup not installed now", "ours", "wine-protocol.desktop", false, true, "wine-protocol.desktop" },
        { "no backup", "ours", std::nullopt, false, true, std::nullopt },
        { "backup naming our own handler", "ours", "ours", true, true, std::nullopt },
        { "taken by another program since", "other.desktop", "wine-protocol.desktop", true, false, std::nullopt },
        { "no handler at all", std::nullopt, "wine-protocol.desktop", true, false, std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Both the desktop and the stored settings start empty, so given_back holds only the
        // returns of this case.
        handlers = {};
        std::filesystem::remove_all(data);
        // An empty optional never equals a text, so a case without a backup stays without one.
        auto const backup = c.backup == "ours" ? ours() : c.backup;
        handlers.own_installed = true;
        for (auto const* scheme : client::SCHEMES) {
            if (c.before)
                handlers.defaults[scheme] = *c.before == "ours" ? ours() : *c.before;
        }
        if (backup && c.backup_installed)
            handlers.installed.insert(*backup);
        Backups backups;
        if (backup)
            backups = { { "roblox-player", *backup }, { "roblox", *backup } };
        save_settings(true, backups);

        ASSERT_TRUE(client::unregister_protocol(platform()));
        // One return is expected for each scheme, in the order of SCHEMES, which lets the loop
        // below compare by position.
        std::vector<platform::SchemeReturn> expected;
        if (c.given_back) {
            for (auto const* scheme : client::SCHEMES)
                expected.push_back({ scheme, c.to });
        }
        // The sizes must agree before the loop uses one index for both lists; a mismatch ends the
        // test here.
        ASSERT_EQ(handlers.given_back.size(), expected.size());
        for (std::size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ(handlers.given_back[i].scheme, expected[i].scheme);
            EXPECT_EQ(handlers.given_back[i].handler, expected[i].handler);
        }
        // From here on the result is the same for every case: even when no scheme was ours to give
        // back, our handler is removed and the wish and the backups are cleared.
        EXPECT_FALSE(handlers.own_installed);
        auto const after = core::load_settings();
        EXPECT_FALSE(after.handlerWanted);
        EXPECT_TRUE(after.protocolBackup.empty());
        EXPECT_FALSE(client::protocol_registered(platform()));
    }
}

TEST_F(UriHandler, ABackupIsUsedOnlyUnderItsSchemesName)
{
    // Only this scheme is ours, so exactly one return is expected.
    handlers.defaults = { { "roblox", ours() } };
    handlers.installed = { "wine-protocol.desktop" };
    // The key differs from the scheme only by its capital R. It must not be found, so the scheme
    // goes back without a handler although the named one is installed.
    save_settings(true, { { "Roblox", "wine-protocol.desktop" } });
    ASSERT_TRUE(client::unregister_protocol(platform()));
    ASSERT_EQ(handlers.given_back.size(), 1u);
    EXPECT_FALSE(handlers.given_back[0].handler);
}

TEST_F(UriHandler, AFailedGiveBackChangesNoSetting)
{
    for (auto const* scheme : client::SCHEMES)
        handlers.defaults[scheme] = ours();
    handlers.own_installed = true;
    save_settings(true, { { "roblox", "wine-protocol.desktop" } });
    // Read back from disk instead of built by hand, so that it can be compared with what a later
    // load gives.
    auto const before = core::load_settings();
    // The refusal is set last, so only the call under test meets it. If the settings were cleared
    // in spite of it, our handler would keep the schemes while the record of the earlier one was
    // gone.
    handlers.refusal = "damaged";
    auto unregistered = client::unregister_protocol(platform());
    ASSERT_FALSE(unregistered);
    EXPECT_EQ(unregistered.error(), "damaged");
    EXPECT_EQ(core::load_settings(), before);
}

TEST_F(UriHandler, RegisteredOnlyWhenBothSchemesAreOursAndStartThisProgram)
{
    struct Case {
        std::string name;
        std::optional<std::string> player;
        std::optional<std::string> roblox;
        bool starts_this_program;
        bool registered;
    };
    // The last case has the same defaults as the first and differs only in the flag: holding both
    // names is not enough when the installed handler starts another copy.
    Case const cases[] = {
        { "both ours", "ours", "ours", true, true },
        { "only the first", "ours", "other.desktop", true, false },
        { "only the second", "other.desktop", "ours", true, false },
        { "second without a handler", "ours", std::nullopt, true, false },
        { "ours, set up by another copy", "ours", "ours", false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        handlers = {};
        handlers.own_installed = true;
        handlers.own_starts_this_program = c.starts_this_program;
        if (c.player)
            handlers.defaults["roblox-player"] = *c.player == "ours" ? ours() : *c.player;
        if (c.roblox)
            handlers.defaults["roblox"] = *c.roblox == "ours" ? ours() : *c.roblox;
        EXPECT_EQ(client::protocol_registered(platform()), c.registered);
    }
}

TEST_F(UriHandler, WithoutItsOwnPathItNeitherRegistersNorClaimsTheSchemes)
{
    own_exe = "";
    // The desktop looks fully registered, so the answer no can come only from the missing path.
    for (auto const* scheme : client::SCHEMES)
        handlers.defaults[scheme] = ours();
    handlers.own_installed = true;
    EXPECT_FALSE(client::protocol_registered(platform()));
    EXPECT_FALSE(client::register_protocol(platform()));
    EXPECT_FALSE(client::unregister_protocol(platform()));
    // Even unregistering fails and leaves our handler installed. The absent settings file shows
    // that none of the three calls stored anything.
    EXPECT_TRUE(handlers.own_installed);
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
}

TEST(CommandIsOurs, LooksForOurPathAnywhereInAnyCase)
{
    struct Case {
        std::string command;
        bool ours;
    };
    std::string const own = "/home/Zoë/Vask/vask";
    // The path is looked for as plain text and need not end at a word: vask2 contains the whole
    // path and counts as ours, while vas is one letter short and does not. Matching Ë with ë needs
    // case folding beyond ASCII.
    Case const cases[] = {
        { "\"/home/Zoë/Vask/vask\" --uri \"%1\"", true },
        { "\"/HOME/ZOË/VASK/VASK\" --uri \"%1\"", true },
        { "/usr/bin/env /home/zoë/vask/vask %1", true },
        { "\"/home/Zoë/Vask/vask2\" %1", true },
        { "\"/home/Zoë/Vask/vas\" %1", false },
        { "\"C:\\Roblox\\RobloxPlayerBeta.exe\" %1", false },
        { "", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.command);
        EXPECT_EQ(client::command_is_ours(c.command, own), c.ours);
    }
}

// The records of the earlier file of registry values: what a user had is taken over once.
class AdoptRegistryFile : public UriHandler {
protected:
    // The base fixture is built before this member, so temp can already be used here. Only the
    // path is made; a test that wants the file writes it.
    std::filesystem::path const file = temp / "config" / "vask" / "registry.json";

    // Writes the key of both schemes, and below it the open command where one is given. Without a
    // command the scheme is still present in the file, just with nothing to start.
    void write_records(std::optional<std::string> player, std::optional<std::string> roblox)
    {
        nlohmann::ordered_json document = nlohmann::ordered_json::object();
        auto put = [&](char const* scheme, std::optional<std::string> const& command) {
            // A braced list of pairs that each begin with a text becomes a JSON object, here a
            // value name that maps to its type and data.
            document[std::string("Software\\Classes\\") + scheme] = { { "URL Protocol", { { "type", "REG_SZ" }, { "data", "" } } } };
            if (command)
                document[std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command"]
                    = { { "", { { "type", "REG_SZ" }, { "data", *command } } } };
        };
        put("roblox-player", player);
        put("roblox", roblox);
        test::write_file(file, document.dump(2));
    }
};

TEST_F(AdoptRegistryFile, TakesTheRecordsOverOnce)
{
    std::string const our_command = "\"" + own_exe + "\" --uri \"%1\"";
    std::string const client_command = "\"C:\\Roblox\\RobloxPlayerBeta.exe\" %1";
    struct Case {
        std::string name;
        std::optional<std::string> file; // none: records as below
        std::optional<std::string> player;
        std::optional<std::string> roblox;
        bool wanted_before;
        bool wanted_after;
    };
    // The file can turn the wish on, and only when both commands are ours. It never turns the wish
    // off, as the fourth case shows with a foreign command. A damaged file adds nothing but is
    // removed all the same.
    Case const cases[] = {
        { "both schemes ours", std::nullopt, our_command, our_command, false, true },
        { "only one ours", std::nullopt, our_command, client_command, false, false },
        { "neither", std::nullopt, std::nullopt, std::nullopt, false, false },
        { "wanted stays wanted", std::nullopt, client_command, std::nullopt, true, true },
        { "damaged file", "{\"Software\\\\Classes\\\\roblox\": ", std::nullopt, std::nullopt, false, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(data);
        handlers = {};
        // The roblox backup saved below names this handler, so it points to one the desktop has.
        handlers.installed = { "wine-protocol.desktop" };
        if (c.file)
            test::write_file(file, *c.file);
        else
            write_records(c.player, c.roblox);
        // Backups of the file's commands name no handler of the desktop; one that does stays.
        save_settings(c.wanted_before, { { "roblox-player", client_command }, { "roblox", "wine-protocol.desktop" } });

        client::adopt_registry_file(platform(), file);
        auto const settings = core::load_settings();
        EXPECT_EQ(settings.handlerWanted, c.wanted_after);
        EXPECT_EQ(settings.protocolBackup, (Backups { { "roblox", "wine-protocol.desktop" } }));
        EXPECT_FALSE(std::filesystem::exists(file));
        // The desktop is left to the next start, which registers when the handler is wanted.
        EXPECT_TRUE(handlers.defaults.empty());
    }
}

TEST_F(AdoptRegistryFile, KeepsTheFileWhileTheSettingsCannotBeSaved)
{
    // Both commands are ours, so there is a wish to store and the settings have to be written.
    write_records("\"" + own_exe + "\" --uri \"%1\"", "\"" + own_exe + "\" --uri \"%1\"");
    {
        test::FileSizeLimit full(4);
        client::adopt_registry_file(platform(), file);
    }
    // The file may go only once its content is stored. Removed earlier, the wish would be lost;
    // left in place, a later call can still take it over.
    EXPECT_TRUE(std::filesystem::exists(file));
}

TEST_F(AdoptRegistryFile, WithoutTheFileWritesNothing)
{
    // Nothing has written this path in this test, so the call finds no file and must not create
    // settings either.
    client::adopt_registry_file(platform(), file);
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
}

} // namespace
