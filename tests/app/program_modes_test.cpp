#include "support/build_paths.h"
#include "support/fake_client.h"
#include "support/program_run.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <chrono>
#include <map>
#include <string>

namespace {

// The real program in a command-line mode, with its own data and client folders and a desktop
// whose folders are the test's own.
class ProgramModes : public ::testing::Test {
protected:
    test::TempDir temp;
    std::filesystem::path const appdata = temp / "AppData";
    std::filesystem::path const local = temp / "Local";
    std::filesystem::path const config = temp / "config";
    std::filesystem::path const mimeapps = config / "mimeapps.list";
    std::filesystem::path const handler_entry = temp / "data" / "applications" / "vask-game-links.desktop";
    std::filesystem::path const record = temp / "client-record.json";
    std::vector<pid_t> clients;

    void TearDown() override
    {
        for (pid_t pid : clients)
            test::stop_process(pid);
    }

    std::map<std::string, std::string> environment() const
    {
        return test::environment_with({
            { "APPDATA", appdata.string() },
            { "LOCALAPPDATA", local.string() },
            { "ProgramFiles(x86)", (temp / "Program Files (x86)").string() },
            { "XDG_RUNTIME_DIR", temp.path().string() },
            { "HOME", (temp / "home").string() },
            { "XDG_CONFIG_HOME", config.string() },
            { "XDG_DATA_HOME", (temp / "data").string() },
            { "XDG_DATA_DIRS", (temp / "system-data").string() },
            { "XDG_CONFIG_DIRS", (temp / "system-config").string() },
            { "VASK_FAKE_CLIENT_RECORD", record.string() },
            { "VASK_FAKE_CLIENT_LIFETIME", "30" },
            { "DISPLAY", std::nullopt },
        });
    }

    // Runs vask with the arguments and returns its exit code, or -1 when it did not end in time.
    int run(std::vector<std::string> arguments)
    {
        return test::finish(test::start_vask(std::move(arguments), environment()), std::chrono::seconds(30));
    }

    std::optional<test::FakeClientRecord> started_client()
    {
        auto client = test::wait_for_record(record, std::chrono::seconds(10));
        if (client)
            clients.push_back(client->pid);
        return client;
    }
};

TEST_F(ProgramModes, UriStartsTheClientWithTheLinkAndEndsWithZero)
{
    auto const exe = test::install_fake_client(local, "version-1");
    EXPECT_EQ(run({ "--uri", "roblox://experiences/start?placeId=1818" }), 0);
    auto client = started_client();
    ASSERT_TRUE(client);
    ASSERT_EQ(client->argv.size(), 2u);
    EXPECT_EQ(client->argv[1], "roblox://experiences/start?placeId=1818");
    EXPECT_EQ(std::filesystem::path(client->cwd), exe.parent_path());
}

TEST_F(ProgramModes, UriWithoutAClientEndsWithZeroAndStartsNothing)
{
    EXPECT_EQ(run({ "--uri", "roblox://x", "--register-protocol" }), 0);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_FALSE(std::filesystem::exists(mimeapps));
}

TEST_F(ProgramModes, ProtocolSwitchesTakeAndGiveBackTheSchemes)
{
    test::install_fake_client(local, "version-1");
    EXPECT_EQ(run({ "--register-protocol" }), 0);
    EXPECT_EQ(test::read_file(mimeapps),
        "[Default Applications]\nx-scheme-handler/roblox-player=vask-game-links.desktop;\n"
        "x-scheme-handler/roblox=vask-game-links.desktop;\n");
    EXPECT_NE(test::read_file(handler_entry).find("\nExec=" + test::vask_binary().string() + " --uri %u\n"), std::string::npos);
    EXPECT_NE(test::read_file(appdata / "Vask" / "settings.json").find("\"handlerWanted\": true"), std::string::npos);
    EXPECT_EQ(run({ "--unregister-protocol" }), 0);
    // The list was made for the links, and goes with them.
    EXPECT_FALSE(std::filesystem::exists(mimeapps));
    EXPECT_FALSE(std::filesystem::exists(handler_entry));
}

TEST_F(ProgramModes, AnEarlierRegistryFileIsTakenOverOnce)
{
    auto const file = config / "vask" / "registry.json";
    std::string const command = "\"" + test::vask_binary().string() + "\" --uri \"%1\"";
    nlohmann::json records;
    for (auto const* scheme : { "roblox-player", "roblox" })
        records[std::string("Software\\Classes\\") + scheme + "\\shell\\open\\command"]
            = { { "", { { "type", "REG_SZ" }, { "data", command } } } };
    test::write_file(file, records.dump(2));
    test::install_fake_client(local, "version-1");
    EXPECT_EQ(run({ "--restore-stock" }), 0);
    EXPECT_FALSE(std::filesystem::exists(file));
    EXPECT_NE(test::read_file(appdata / "Vask" / "settings.json").find("\"handlerWanted\": true"), std::string::npos);
}

TEST_F(ProgramModes, PrepareUninstallRefusesWhileTheClientRuns)
{
    test::install_fake_client(local, "version-1");
    ASSERT_EQ(run({ "--register-protocol" }), 0);
    auto const settings_before = test::read_file(appdata / "Vask" / "settings.json");
    auto const mimeapps_before = test::read_file(mimeapps);
    ASSERT_EQ(run({ "--uri", "roblox://x" }), 0);
    ASSERT_TRUE(started_client());
    // The launch took the client's flag file over, which the record notes.
    auto const perf_before = test::read_file(appdata / "Vask" / "perf.json");

    EXPECT_EQ(run({ "--prepare-uninstall" }), 2);
    EXPECT_EQ(test::read_file(appdata / "Vask" / "settings.json"), settings_before);
    EXPECT_EQ(test::read_file(mimeapps), mimeapps_before);
    EXPECT_TRUE(std::filesystem::exists(handler_entry));
    EXPECT_EQ(test::read_file(appdata / "Vask" / "perf.json"), perf_before);
}

TEST_F(ProgramModes, PrepareUninstallWithoutAClientGivesTheSchemesBack)
{
    ASSERT_EQ(run({ "--register-protocol" }), 0);
    auto const settings_before = test::read_file(appdata / "Vask" / "settings.json");
    auto const mimeapps_before = test::read_file(mimeapps);
    int const code = run({ "--prepare-uninstall" });
    // The mode looks at every process of the machine, and tests beside this one start fake
    // clients: while one runs, the refusal must have changed nothing.
    if (code == 2) {
        EXPECT_EQ(test::read_file(appdata / "Vask" / "settings.json"), settings_before);
        EXPECT_EQ(test::read_file(mimeapps), mimeapps_before);
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(mimeapps));
    EXPECT_FALSE(std::filesystem::exists(handler_entry));
    EXPECT_NE(test::read_file(appdata / "Vask" / "settings.json").find("\"handlerWanted\": false"), std::string::npos);
}

TEST_F(ProgramModes, PrepareUninstallPutsBackALeftoverSession)
{
    auto const record = appdata / "Vask" / "session.json";
    test::write_file(record, "{\n  \"powerPrev\": null,\n  \"resolution\": false,\n  \"colourPrev\": null\n}");
    int const code = run({ "--prepare-uninstall" });
    // As above: a fake client of another test refuses the mode, and then the record stays.
    if (code == 2) {
        EXPECT_TRUE(std::filesystem::exists(record));
        return;
    }
    EXPECT_EQ(code, 0);
    EXPECT_FALSE(std::filesystem::exists(record));
}

// Flags that Vask keeps out of perf.json stay in Roblox's file through a stock restore: the switch
// names them and the file, since only the player can take them out.
TEST_F(ProgramModes, RestoreStockNamesTheFlagsItLeavesInRobloxsFile)
{
    auto const file
        = test::install_fake_client(local, "version-1").parent_path() / "ClientSettings" / "ClientAppSettings.json";
    test::write_file(file, R"({"Bad Name!": "1"})");
    auto const restored = test::run_program({ test::vask_binary().string(), "--restore-stock" }, environment());
    EXPECT_EQ(restored.exit_code, 0);
    EXPECT_EQ(restored.output,
        "Roblox's flag file " + file.string()
            + " still holds Bad Name!, which Vask doesn't keep and leaves to you: remove those lines there to run "
              "Roblox "
              "without them.\n");
    EXPECT_EQ(test::read_file(file), "{\n  \"Bad Name!\": \"1\"\n}");

    test::write_file(file, "{}");
    EXPECT_EQ(test::run_program({ test::vask_binary().string(), "--restore-stock" }, environment()).output, "");
}

// "--restore-stock" over a ledger it cannot read used to put nothing back and end with 0: the mods'
// files then stayed in the client for good, passing for stock ones.
TEST_F(ProgramModes, RestoreStockWithALedgerThatDoesNotReadTouchesNothingAndFails)
{
    auto const version = test::install_fake_client(local, "version-1").parent_path();
    test::write_file(version / "content" / "sounds" / "ouch.ogg", "modded");
    test::write_file(appdata / "Vask" / "backup" / "version-1" / "content" / "sounds" / "ouch.ogg", "stock");
    std::string const damaged = R"({"version":"version-1","files":{"content/sounds/ouch.ogg":{"modId":"sound-1",)";
    test::write_file(appdata / "Vask" / "applied.json", damaged);

    // It says why on its standard error.
    auto const refused = test::run_program(
        { "/bin/sh", "-c", "\"$0\" --restore-stock 2>&1 >/dev/null", test::vask_binary().string() }, environment());
    EXPECT_EQ(refused.exit_code, 1);
    EXPECT_TRUE(refused.output.starts_with("Vask's record of the Roblox files that mods replaced ("
        + (appdata / "Vask" / "applied.json").string() + ") can't be read: "))
        << refused.output;
    EXPECT_TRUE(refused.output.ends_with(" To start afresh, reinstall Roblox, then delete applied.json.\n"))
        << refused.output;
    EXPECT_EQ(test::read_file(version / "content" / "sounds" / "ouch.ogg"), "modded");
    EXPECT_EQ(test::read_file(appdata / "Vask" / "applied.json"), damaged);
    EXPECT_EQ(test::read_file(appdata / "Vask" / "applied.json.unreadable"), damaged);

    // Mended by hand, the ledger lets the same switch put the stock file back.
    test::write_file(appdata / "Vask" / "applied.json", damaged + R"("stamp":"","hadOriginal":true}}})");
    EXPECT_EQ(run({ "--restore-stock" }), 0);
    EXPECT_EQ(test::read_file(version / "content" / "sounds" / "ouch.ogg"), "stock");
}

} // namespace
