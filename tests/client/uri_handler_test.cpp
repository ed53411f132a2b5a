#include "client/uri_handler.h"
#include "client_fixture.h"
#include "core/records.h"

#include <gtest/gtest.h>

namespace {

using platform::RegistryKind;

std::string command_key(std::string const& scheme)
{
    return "Software\\Classes\\" + scheme + "\\shell\\open\\command";
}
std::string scheme_key(std::string const& scheme)
{
    return "Software\\Classes\\" + scheme;
}

class UriHandler : public test::ClientFixture {
protected:
    std::optional<std::string> command_of(std::string const& scheme)
    {
        auto value = registry.get(command_key(scheme), "");
        return value ? std::optional(value->text) : std::nullopt;
    }
    std::string ours() { return client::own_command(own_exe); }
};

TEST_F(UriHandler, RegisteringWritesOurCommandAndTheUrlProtocolValue)
{
    ASSERT_TRUE(client::register_protocol(platform()));
    for (auto const* scheme : client::SCHEMES) {
        SCOPED_TRACE(scheme);
        EXPECT_EQ(command_of(scheme), "\"/opt/Vask/bin/vask\" --uri \"%1\"");
        EXPECT_EQ(registry.get(scheme_key(scheme), "URL Protocol"),
            (platform::RegistryValue { RegistryKind::String, "", {} }));
    }
    auto const settings = core::load_settings();
    EXPECT_TRUE(settings.handlerWanted);
    EXPECT_TRUE(settings.protocolBackup.empty());
    EXPECT_TRUE(client::protocol_registered(platform()));
}

TEST_F(UriHandler, RegisteringKeepsTheCommandsOfOtherProgramsAsBackups)
{
    registry.put_text(command_key("roblox-player"), "", "\"C:\\Roblox\\RobloxPlayerBeta.exe\" %1");
    registry.put(
        command_key("roblox"), "", { RegistryKind::ExpandString, "%LOCALAPPDATA%\\OtherLauncher.exe -player \"%1\"", {} });
    ASSERT_TRUE(client::register_protocol(platform()));
    auto settings = core::load_settings();
    EXPECT_EQ(settings.protocolBackup,
        (std::map<std::string, std::string> {
            { "roblox-player", "\"C:\\Roblox\\RobloxPlayerBeta.exe\" %1" },
            { "roblox", "%LOCALAPPDATA%\\OtherLauncher.exe -player \"%1\"" },
        }));
    // A second registration finds its own commands and keeps the first backups.
    ASSERT_TRUE(client::register_protocol(platform()));
    EXPECT_EQ(core::load_settings().protocolBackup, settings.protocolBackup);
}

TEST_F(UriHandler, RegisteringReplacesAnEarlierBackupOfAScheme)
{
    auto settings = core::load_settings();
    settings.protocolBackup = { { "roblox", "\"old\" %1" }, { "other", "kept" } };
    ASSERT_TRUE(core::save_settings(settings));
    registry.put_text(command_key("roblox"), "", "\"new\" %1");
    ASSERT_TRUE(client::register_protocol(platform()));
    EXPECT_EQ(core::load_settings().protocolBackup,
        (std::map<std::string, std::string> { { "roblox", "\"new\" %1" }, { "other", "kept" } }));
}

TEST_F(UriHandler, KeepsAUrlProtocolTextAndReplacesOtherTypes)
{
    registry.put_text(scheme_key("roblox-player"), "URL Protocol", "keep me");
    registry.put(scheme_key("roblox"), "URL Protocol", { RegistryKind::Other, "", {} });
    registry.put_text(scheme_key("roblox"), "DefaultIcon", "icon");
    ASSERT_TRUE(client::register_protocol(platform()));
    EXPECT_EQ(registry.get(scheme_key("roblox-player"), "URL Protocol")->text, "keep me");
    EXPECT_EQ(
        registry.get(scheme_key("roblox"), "URL Protocol"), (platform::RegistryValue { RegistryKind::String, "", {} }));
    EXPECT_EQ(registry.get(scheme_key("roblox"), "DefaultIcon")->text, "icon");
}

TEST_F(UriHandler, AFailedSettingsSaveWritesNoKey)
{
    // A folder where the settings file should be makes the save fail.
    std::filesystem::create_directories(data / "settings.json" / "blocked");
    auto registered = client::register_protocol(platform());
    ASSERT_FALSE(registered);
    EXPECT_FALSE(registered.error().empty());
    EXPECT_TRUE(registry.keys.empty());
}

TEST_F(UriHandler, ARefusedWriteStopsRegistration)
{
    struct Case {
        std::string refused_key;
        bool player_written;
    };
    Case const cases[] = {
        { "software\\classes\\roblox-player", false },
        { "software\\classes\\roblox-player\\shell\\open\\command", false },
        { "software\\classes\\roblox", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.refused_key);
        registry = {};
        std::filesystem::remove_all(data);
        registry.put_text(command_key("roblox-player"), "", "\"C:\\client.exe\" %1");
        registry.refused_keys = { c.refused_key };
        auto registered = client::register_protocol(platform());
        ASSERT_FALSE(registered);
        EXPECT_EQ(registered.error(), "Access is denied. (os error 5)");
        EXPECT_EQ(command_of("roblox-player") == ours(), c.player_written);
        EXPECT_FALSE(command_of("roblox"));
        // The settings were saved before the registry was touched.
        auto const settings = core::load_settings();
        EXPECT_TRUE(settings.handlerWanted);
        EXPECT_EQ(settings.protocolBackup.at("roblox-player"), "\"C:\\client.exe\" %1");
    }
}

TEST_F(UriHandler, UnregisteringGivesEachSchemeBack)
{
    auto const kept = temp / "Other Launcher" / "launcher.exe";
    test::write_file(kept, "MZ");
    auto const quoted_kept = "\"" + kept.string() + "\" -player \"%1\"";
    struct Case {
        std::string name;
        std::optional<std::string> command; // before; "ours" for our own
        std::optional<std::string> backup;
        bool client_installed;
        std::optional<std::string> after; // none: the scheme's key is gone
        bool key_left = false;
    };
    std::string const client_exe = (local / "Roblox" / "Versions" / "version-abc" / "RobloxPlayerBeta.exe").string();
    std::string const client_command = "\"" + client_exe + "\" %1";
    Case const cases[] = {
        { "backup kept", "ours", quoted_kept, true, quoted_kept },
        { "backup kept without client", "ours", quoted_kept, false, quoted_kept },
        { "backup without a closing quote", "ours", "\"" + kept.string(), false, "\"" + kept.string() },
        { "stale backup, client installed", "ours", "\"" + (temp / "gone.exe").string() + "\" %1", true,
            client_command },
        { "stale backup, no client", "ours", "\"" + (temp / "gone.exe").string() + "\" %1", false, std::nullopt },
        { "unquoted backup", "ours", kept.string() + " %1", true, client_command },
        { "empty quoted path", "ours", "\"\" %1", false, std::nullopt },
        { "no backup, client installed", "ours", std::nullopt, true, client_command },
        { "no backup, no client", "ours", std::nullopt, false, std::nullopt },
        { "foreign command", "\"C:\\x.exe\" %1", quoted_kept, true, "\"C:\\x.exe\" %1" },
        { "no command", std::nullopt, quoted_kept, true, std::nullopt, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        registry = {};
        std::filesystem::remove_all(data);
        std::filesystem::remove_all(local);
        if (c.client_installed)
            install_client();
        for (auto const* scheme : client::SCHEMES) {
            registry.put_text(scheme_key(scheme), "URL Protocol", "");
            if (c.command)
                registry.put_text(command_key(scheme), "", *c.command == "ours" ? ours() : *c.command);
        }
        auto settings = core::load_settings();
        settings.handlerWanted = true;
        if (c.backup)
            settings.protocolBackup = { { "roblox-player", *c.backup }, { "roblox", *c.backup } };
        ASSERT_TRUE(core::save_settings(settings));

        ASSERT_TRUE(client::unregister_protocol(platform()));
        for (auto const* scheme : client::SCHEMES) {
            SCOPED_TRACE(scheme);
            EXPECT_EQ(command_of(scheme), c.after);
            EXPECT_EQ(registry.has_key(scheme_key(scheme)), c.after.has_value() || c.key_left);
        }
        auto const after = core::load_settings();
        EXPECT_FALSE(after.handlerWanted);
        EXPECT_TRUE(after.protocolBackup.empty());
        EXPECT_FALSE(client::protocol_registered(platform()));
    }
}

TEST_F(UriHandler, ABackupIsUsedOnlyUnderItsSchemesName)
{
    auto const kept = temp / "launcher.exe";
    test::write_file(kept, "MZ");
    registry.put_text(command_key("roblox"), "", ours());
    auto settings = core::load_settings();
    settings.protocolBackup = { { "Roblox", "\"" + kept.string() + "\" %1" } };
    ASSERT_TRUE(core::save_settings(settings));
    ASSERT_TRUE(client::unregister_protocol(platform()));
    EXPECT_FALSE(registry.has_key(scheme_key("roblox")));
}

TEST_F(UriHandler, AFailedWriteWhileUnregisteringChangesNoSetting)
{
    install_client();
    for (auto const* scheme : client::SCHEMES)
        registry.put_text(command_key(scheme), "", ours());
    core::Settings settings;
    settings.handlerWanted = true;
    settings.protocolBackup = { { "roblox", "\"C:\\gone.exe\" %1" } };
    ASSERT_TRUE(core::save_settings(settings));
    registry.refused_keys = { "software\\classes\\roblox-player\\shell\\open\\command" };
    auto unregistered = client::unregister_protocol(platform());
    ASSERT_FALSE(unregistered);
    EXPECT_EQ(unregistered.error(), "Access is denied. (os error 5)");
    EXPECT_EQ(core::load_settings(), settings);
    EXPECT_EQ(command_of("roblox"), ours()); // the second scheme was not reached
}

TEST_F(UriHandler, ARefusedDeletionIsIgnored)
{
    registry.put_text(command_key("roblox-player"), "", ours());
    registry.refused_keys = { "software\\classes\\roblox-player" };
    ASSERT_TRUE(client::unregister_protocol(platform()));
    EXPECT_FALSE(core::load_settings().handlerWanted);
}

TEST_F(UriHandler, RegisteredOnlyWhenBothSchemesAreOurs)
{
    struct Case {
        std::string name;
        std::optional<platform::RegistryValue> player;
        std::optional<platform::RegistryValue> roblox;
        bool registered;
    };
    platform::RegistryValue const our { RegistryKind::String, ours(), {} };
    platform::RegistryValue const foreign { RegistryKind::String, "\"C:\\x.exe\" %1", {} };
    Case const cases[] = {
        { "both ours", our, our, true },
        { "only the first", our, foreign, false },
        { "only the second", foreign, our, false },
        { "second missing", our, std::nullopt, false },
        { "expandable string", our, platform::RegistryValue { RegistryKind::ExpandString, ours(), {} }, true },
        { "multi-string", our, platform::RegistryValue { RegistryKind::MultiString, "", { "x", ours() } }, true },
        { "stored as a number", our, platform::RegistryValue { RegistryKind::Other, "", {} }, false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        registry = {};
        if (c.player)
            registry.put(command_key("roblox-player"), "", *c.player);
        if (c.roblox)
            registry.put(command_key("roblox"), "", *c.roblox);
        EXPECT_EQ(client::protocol_registered(platform()), c.registered);
    }
}

TEST(CommandIsOurs, LooksForOurPathAnywhereInAnyCase)
{
    struct Case {
        std::string command;
        bool ours;
    };
    std::string const own = "/home/Zoë/Vask/vask";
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

TEST(ReadValueText, ConvertsTheTextTypes)
{
    test::FakeRegistry registry;
    registry.put("Software\\Classes\\a", "s", { RegistryKind::String, std::string("text\0\0", 6), {} });
    registry.put("Software\\Classes\\a", "e", { RegistryKind::ExpandString, "%PATH%", {} });
    registry.put("Software\\Classes\\a", "m", { RegistryKind::MultiString, "", { "one", "two" } });
    registry.put("Software\\Classes\\a", "n", { RegistryKind::Other, "", {} });
    EXPECT_EQ(client::read_value_text(registry, "Software\\Classes\\a", "s"), "text");
    EXPECT_EQ(client::read_value_text(registry, "Software\\Classes\\a", "e"), "%PATH%");
    EXPECT_EQ(client::read_value_text(registry, "Software\\Classes\\a", "m"), "one\ntwo");
    EXPECT_FALSE(client::read_value_text(registry, "Software\\Classes\\a", "n"));
    EXPECT_FALSE(client::read_value_text(registry, "Software\\Classes\\a", "missing"));
    EXPECT_FALSE(client::read_value_text(registry, "Software\\Classes\\b", "s"));
}

TEST_F(UriHandler, WithoutItsOwnPathItNeitherRegistersNorClaimsTheSchemes)
{
    own_exe = "";
    registry.put_text(command_key("roblox-player"), "", "\"C:\\x.exe\" %1");
    registry.put_text(command_key("roblox"), "", "\"C:\\x.exe\" %1");
    EXPECT_FALSE(client::protocol_registered(platform()));
    EXPECT_FALSE(client::register_protocol(platform()));
    EXPECT_FALSE(client::unregister_protocol(platform()));
    EXPECT_EQ(command_of("roblox"), "\"C:\\x.exe\" %1");
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));
}

} // namespace
