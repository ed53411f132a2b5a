/*
 * Runs the steps the program itself uses around mods (at launch, at stock restore and in two
 * commands) against the fixture's client folder, then checks the files on disk, the answers and
 * the events sent. The launch gets a fake process starter that records starts, so no real client
 * touches the files before they are checked. Commands answer through a reply channel, and the
 * tests wait for that answer before they look at results.
 */
#include "app/command_context.h"
#include "app/command_table.h"
#include "app/modes.h"
#include "client/launch.h"
#include "mods/mod_operations.h"
#include "shell/invoke.h"

#include "gfx/image_codecs.h"
#include "invoke_support.h"
#include "mods/mods_fixture.h"
#include "support/fake_environment.h"
#include "support/fake_process_list.h"
#include "support/fake_process_starter.h"
#include "support/fake_scheme_handlers.h"

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

class ModSteps : public test::ModsFixture { };

// Keeps every event sent, from any thread.
struct RecordingApp final : shell::AppHandle {
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> events; // guarded by mutex
    std::string version() const override { return "0.2.0"; }
    // The event's name is copied into the list, because the text behind the view need not outlive
    // the call.
    void emit(std::string_view event, std::string payload) override
    {
        std::lock_guard lock(mutex);
        events.emplace_back(event, std::move(payload));
    }
};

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
    // Nothing in this test applies the mods itself, so the mod's bytes can only be here through
    // the launch steps.
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
}

TEST_F(ModSteps, TheStockRestoreStepSwitchesEveryModOffAndCountsFailedFiles)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1);
    add_mod("pack-2", { { "content/new.png", "new" } }, true, 2);
    // The mods are applied first; otherwise the client would be stock already and the file checks
    // below would prove nothing about the step.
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
    // With the saved stock file gone, the step can't put the stock sound back. That is no failure
    // of the step as a whole: it still returns a value, and the value counts the one file.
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
    // The name's nine characters are within the length limit; it is the space and the `!` that
    // break the rule.
    test::write_file(file, R"({"Bad Name!": "1"})");
    std::promise<std::pair<bool, std::string>> answered;
    auto answer = answered.get_future();
    shell::Reply reply([&](bool ok, std::string text) { answered.set_value({ ok, std::move(text) }); });
    auto const handler = app::command_handler(std::make_shared<app::CommandContext>());
    ASSERT_TRUE(handler(shell::InvokeRequest { "mods_restore_stock", shell::RawBytes {}, std::move(reply), nullptr }));
    // An ASSERT, so that a missing answer ends the test here instead of blocking in get() below.
    ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    auto const [ok, text] = answer.get();
    EXPECT_TRUE(ok);
    EXPECT_EQ(text,
        R"({"applied":0,"restored":0,"errors":[],"flagsLeft":[{"name":"Bad Name!","reason":"its name isn't 1 to 119 )"
        R"(letters, digits or \"_\""}],"flagsFile":")"
            + file.string() + "\"}");
    // The flag and its value stay, but the file's layout changes: the one-line input comes back
    // with the flag on a line of its own, indented by two spaces.
    EXPECT_EQ(test::read_file(file), "{\n  \"Bad Name!\": \"1\"\n}");
}

TEST_F(ModSteps, ASkyFromPicturesTellsThePageThatAskedHowManyFacesAreDone)
{
    std::string faces;
    for (std::string key : { "ft", "bk", "lf", "rt", "up", "dn" }) {
        auto const picture = temp / ("sky-" + key + ".png");
        auto png = gfx::encode_png(gfx::RgbaImage::filled(8, 8, { 0, 0, 255, 255 }));
        ASSERT_TRUE(png);
        test::write_file(picture, *png);
        faces += (faces.empty() ? "" : ",") + ("\"" + key + "\":\"" + picture.string() + "\"");
    }
    auto const handler = app::command_handler(std::make_shared<app::CommandContext const>());
    test::Answers answers;
    auto with_key = std::make_shared<RecordingApp>();
    auto without_key = std::make_shared<RecordingApp>();
    ASSERT_TRUE(handler(test::request("mod_create",
        test::payload(R"({"kind":"skybox-import","faces":{)" + faces + R"(},"progressKey":"sky-7"})"), answers.reply(),
        with_key)));
    // The first command must be finished before the second is sent: the answers are compared in
    // order, and the second sky has to find the first one in place.
    ASSERT_TRUE(answers.wait_for(1, std::chrono::seconds(120)));
    ASSERT_TRUE(handler(test::request("mod_create",
        test::payload(R"({"kind":"skybox-import","faces":{)" + faces + "}}"), answers.reply(), without_key)));
    ASSERT_TRUE(answers.wait_for(2, std::chrono::seconds(120)));

    // The reply is the command's own, with or without the key.
    std::string const applied = R"({"applied":6,"restored":0,"errors":[]})";
    // The second sky takes the first one's place: its six faces are applied, and none restored.
    EXPECT_EQ(answers.all(), (std::vector<test::CommandAnswer> { { true, applied }, { true, applied } }));
    std::vector<std::pair<std::string, std::string>> expected;
    for (int done = 1; done <= 6; ++done) {
        expected.emplace_back(
            "mod-create-progress", R"({"progressKey":"sky-7","done":)" + std::to_string(done) + R"(,"total":6})");
    }
    // Comparing the whole list checks the order too: `done` goes from 1 to 6, each value once,
    // with a total of 6 throughout.
    EXPECT_EQ(with_key->events, expected);
    EXPECT_TRUE(without_key->events.empty());
}

} // namespace
