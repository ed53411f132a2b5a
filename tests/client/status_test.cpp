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
    EXPECT_EQ(reply->dump(),
        R"({"installed":false,"version":"","hash":"","path":"","running":false,"handler":false,"winePrefix":""})");
}

TEST_F(Status, NamesTheWinePrefixTheClientIsLookedForIn)
{
    // Only one of the two folders named: the other is the prefix's.
    environment.variables.erase("ProgramFiles(x86)");
    auto reply = client::status(platform());
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->at("winePrefix"), (temp / "prefix").string());
    environment.variables.erase("WINEPREFIX");
    environment.variables["HOME"] = "/home/ann";
    EXPECT_EQ(client::status(platform())->at("winePrefix"), "/home/ann/.wine");
}

TEST_F(Status, ReportsTheInstallTheProcessAndTheHandler)
{
    auto const exe = local / "Roblox" / "Versions" / "version-9f" / "RobloxPlayerBeta.exe";
    test::write_file(exe, test::build_pe_with_file_version(std::u16string(u"0, 700, 1, 2") + u'\0'));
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
    };
    EXPECT_EQ(reply->dump(), expected.dump());
}

} // namespace
