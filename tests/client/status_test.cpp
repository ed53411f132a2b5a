/*
 * Checks the status reply about the game client: what is installed, where it was looked for,
 * whether it runs, who handles its links and whether Wine is lacking. The fixture's environment,
 * folders, process list, starter and link handlers are set by each test and reach the code through
 * platform(). Full replies are compared as dumped text, so the order of the keys is part of what
 * is checked.
 */
#include "client/status.h"
#include "client/uri_handler.h"
#include "client_fixture.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

namespace {

class Status : public test::ClientFixture { };

TEST_F(Status, ReportsNothingInstalled)
{
    auto reply = client::status(platform());
    ASSERT_TRUE(reply);
    nlohmann::ordered_json expected = {
        { "installed", false },
        { "version", "" },
        { "hash", "" },
        { "path", "" },
        { "running", false },
        { "handler", false },
        { "winePrefix", "" },
        { "searched", { (local / "Roblox" / "Versions").string(), (program_files / "Roblox" / "Versions").string() } },
        { "wineMissing", false },
    };
    EXPECT_EQ(reply->dump(), expected.dump());
}

// The folders searched are named as they were searched; the Wine prefix only where it holds every
// one of them, since only then does WINEPREFIX point the search elsewhere.
TEST_F(Status, NamesWhereTheClientIsLookedFor)
{
    auto const prefix = temp / "prefix";
    // With LOCALAPPDATA unset, the local folder is looked for inside the prefix under the profile
    // of USER, hence users/ann.
    auto const prefix_local = prefix / "drive_c" / "users" / "ann" / "AppData" / "Local" / "Roblox" / "Versions";
    auto const prefix_programs = prefix / "drive_c" / "Program Files (x86)" / "Roblox" / "Versions";
    environment.variables["USER"] = "ann";
    struct Case {
        char const* what;
        std::vector<char const*> unset;
        std::string wine_prefix;
        std::vector<std::string> searched;
    };
    // In the two middle cases one folder is found through its variable and the other inside the
    // prefix, so winePrefix stays empty. Only the last case has both in the prefix.
    Case const cases[] = {
        { "both folders named", {}, "", { (local / "Roblox" / "Versions").string(), (program_files / "Roblox" / "Versions").string() } },
        { "LOCALAPPDATA alone", { "ProgramFiles(x86)" }, "", { (local / "Roblox" / "Versions").string(), prefix_programs.string() } },
        { "ProgramFiles(x86) alone", { "LOCALAPPDATA" }, "", { prefix_local.string(), (program_files / "Roblox" / "Versions").string() } },
        { "neither", { "LOCALAPPDATA", "ProgramFiles(x86)" }, prefix.string(), { prefix_local.string(), prefix_programs.string() } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Both variables are set again for each case, because the one before may have erased them.
        environment.variables["LOCALAPPDATA"] = local.string();
        environment.variables["ProgramFiles(x86)"] = program_files.string();
        for (auto const* name : c.unset)
            environment.variables.erase(name);
        auto reply = client::status(platform());
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->at("winePrefix"), c.wine_prefix);
        EXPECT_EQ(reply->at("searched"), nlohmann::ordered_json(c.searched));
    }
}

// A Windows client with nothing to run it is found, and said to lack Wine.
TEST_F(Status, SaysWhenWineIsMissing)
{
    EXPECT_FALSE(client::status(platform())->at("wineMissing").get<bool>());
    install_client();
    EXPECT_FALSE(client::status(platform())->at("wineMissing").get<bool>());
    // Until here no refusal was set, so an installed client alone does not raise the flag. From
    // here the starter reports this one error, and the client must still count as installed.
    starter.refusal = platform::wine_not_found();
    auto reply = client::status(platform());
    EXPECT_TRUE(reply->at("installed").get<bool>());
    EXPECT_TRUE(reply->at("wineMissing").get<bool>());
    // Another reason a start may fail is no missing Wine.
    starter.refusal = std::make_error_code(std::errc::permission_denied);
    EXPECT_FALSE(client::status(platform())->at("wineMissing").get<bool>());
}

TEST_F(Status, ReportsTheInstallTheProcessAndTheHandler)
{
    // The reply takes its hash from the name of this version folder and its path from the folder,
    // not from the program file.
    auto const exe = local / "Roblox" / "Versions" / "version-9f" / "RobloxPlayerBeta.exe";
    // The version resource holds commas, spaces and a closing NUL, and the reply must turn it into
    // 0.700.1.2.
    test::write_file(exe, test::build_pe_with_file_version(std::u16string(u"0, 700, 1, 2") + u'\0'));
    // The entry has to carry the id of the user running the test, or it would not count as this
    // user's client.
    processes.processes = { { 42, "robloxplayerbeta.exe", platform::current_user_id() } };
    ASSERT_TRUE(handlers.take({ client::SCHEMES.begin(), client::SCHEMES.end() }));
    auto reply = client::status(platform());
    ASSERT_TRUE(reply);
    nlohmann::ordered_json expected = {
        { "installed", true },
        { "version", "0.700.1.2" },
        { "hash", "version-9f" },
        { "path", exe.parent_path().string() },
        { "running", true },
        { "handler", true },
        { "winePrefix", "" },
        { "searched", { (local / "Roblox" / "Versions").string(), (program_files / "Roblox" / "Versions").string() } },
        { "wineMissing", false },
    };
    EXPECT_EQ(reply->dump(), expected.dump());
}

} // namespace
