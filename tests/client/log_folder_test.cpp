/*
 * Shows that log_folder returns LOCALAPPDATA/Roblox/logs while nothing exists there, and the
 * spelling on disk, here roblox/Logs, once the folders do.
 */
#include "client/log_folder.h"

#include "support/fake_environment.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

TEST(LogFolder, IsRobloxLogsUnderLocalAppDataWhateverItsCase)
{
    test::TempDir local;
    test::FakeEnvironment environment;
    environment.variables["LOCALAPPDATA"] = local.path().string();
    EXPECT_EQ(client::log_folder(environment), local.path() / "Roblox" / "logs");

    std::filesystem::create_directories(local / "roblox" / "Logs");
    EXPECT_EQ(client::log_folder(environment), local.path() / "roblox" / "Logs");
}
