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
    EXPECT_EQ(reply->dump(), R"({"installed":false,"version":"","hash":"","path":"","running":false,"handler":false})");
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
    };
    EXPECT_EQ(reply->dump(), expected.dump());
}

} // namespace
