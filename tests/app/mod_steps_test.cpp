#include "app/command_context.h"
#include "app/command_table.h"
#include "app/modes.h"
#include "client/launch.h"
#include "mods/mod_operations.h"
#include "shell/invoke.h"

#include "mods/mods_fixture.h"
#include "support/fake_environment.h"
#include "support/fake_process_list.h"
#include "support/fake_process_starter.h"
#include "support/fake_scheme_handlers.h"

#include <gtest/gtest.h>

#include <future>

namespace {

class ModSteps : public test::ModsFixture { };

TEST_F(ModSteps, ALaunchBringsTheModsInBeforeTheClientStarts)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } });
    test::FakeEnvironment environment;
    environment.variables["LOCALAPPDATA"] = local.string();
    environment.variables["ProgramFiles(x86)"] = program_files.string();
    test::FakeProcessList processes;
    test::FakeProcessStarter starter;
    test::FakeSchemeHandlers handlers;
    client::Platform platform { environment, processes, starter, handlers, "/opt/vask" };

    ASSERT_TRUE(client::launch_player("roblox-player:1", app::system_launch_steps(), platform));
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
}

TEST_F(ModSteps, TheStockRestoreStepSwitchesEveryModOffAndCountsFailedFiles)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1);
    add_mod("pack-2", { { "content/new.png", "new" } }, true, 2);
    ASSERT_TRUE(mods::apply_mod_state());
    auto const steps = app::system_mode_steps();
    ASSERT_TRUE(steps.disable_all_mods);

    auto failed = steps.disable_all_mods();
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, 0u);
    EXPECT_FALSE(record("sound-1").enabled);
    EXPECT_FALSE(record("pack-2").enabled);
    expect_stock_client();
    EXPECT_FALSE(client_has("content/new.png"));

    ASSERT_TRUE(mods::set_mod_enabled("sound-1", true));
    std::filesystem::remove(backup("content/sounds/ouch.ogg"));
    failed = steps.disable_all_mods();
    ASSERT_TRUE(failed);
    EXPECT_EQ(*failed, 1u);
}

// Restore stock reports the lines it left in Roblox's flag file, with the file, so that the player
// learns that only they can take them out.
TEST_F(ModSteps, TheStockRestoreCommandNamesTheFlagsItLeavesInRobloxsFile)
{
    auto const file = version / "ClientSettings" / "ClientAppSettings.json";
    test::write_file(file, R"({"Bad Name!": "1"})");
    std::promise<std::pair<bool, std::string>> answered;
    auto answer = answered.get_future();
    shell::Reply reply([&](bool ok, std::string text) { answered.set_value({ ok, std::move(text) }); });
    auto const handler = app::command_handler(std::make_shared<app::CommandContext>());
    ASSERT_TRUE(handler(shell::InvokeRequest { "mods_restore_stock", shell::RawBytes {}, std::move(reply), nullptr }));
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto const [ok, text] = answer.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(text,
        R"({"applied":0,"restored":0,"errors":[],"flagsLeft":[{"name":"Bad Name!","reason":"its name isn't 1 to 119 )"
        R"(letters, digits or \"_\""}],"flagsFile":")"
            + file.string() + "\"}");
    EXPECT_EQ(test::read_file(file), "{\n  \"Bad Name!\": \"1\"\n}");
}

} // namespace
