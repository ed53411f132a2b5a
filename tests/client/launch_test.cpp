/*
 * Runs a whole launch against a temporary installation: the target is read, the client is found,
 * the preparation steps run and the process is started. Most tests use the fixture's recording
 * starter and look at what it was asked to start, while steps_run shows which steps ran and in
 * what order. Two tests swap in the system's process list and starter, one to fail for lack of
 * Wine and one to run a real child process. client::launch takes the user's text,
 * client::launch_player a finished URI.
 */
#include "client/launch.h"
#include "client/launch_target.h"
#include "client/processes.h"
#include "client_fixture.h"
#include "support/fake_client.h"
#include "support/pe_builder.h"

#include <gtest/gtest.h>

namespace {

class Launch : public test::ClientFixture {
protected:
    // GoogleTest builds a new fixture object for each test, so this list starts out empty every
    // time.
    std::vector<std::string> steps_run;

    // The steps capture this and append to steps_run, so they must not outlive the fixture. The
    // cap step writes its argument too, which lets a test check the number and the order in one
    // comparison.
    client::LaunchSteps recording_steps()
    {
        return {
            [this] { steps_run.push_back("mods"); },
            [this] { steps_run.push_back("flags"); },
            [this](std::uint32_t cap) { steps_run.push_back("cap " + std::to_string(cap)); },
        };
    }
};

TEST_F(Launch, StartsTheNewestClientWithTheUriFromItsFolder)
{
    auto const exe = install_client();
    auto reply = client::launch(" 1818 ", recording_steps(), platform());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());
    // This has to be an ASSERT, since the lines below index the first element.
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].program, exe);
    EXPECT_EQ(starter.started[0].working_folder, exe.parent_path());
    EXPECT_EQ(starter.started[0].argument, "roblox://experiences/start?placeId=1818");
    EXPECT_EQ(starter.started[0].priority, platform::PriorityClass::Normal);
    // This test writes no perf.json, so the cap step must stay out of the list.
    EXPECT_EQ(steps_run, (std::vector<std::string> { "mods", "flags" }));
}

TEST_F(Launch, NoTargetStartsWithoutArgument)
{
    install_client();
    // A missing target and a blank one must both leave the argument unset, which is not the same
    // as passing an empty one.
    for (auto const& target : { std::optional<std::string>(), std::optional<std::string>("   ") }) {
        // The starter adds to its list on every launch, so the second round would otherwise count
        // two.
        starter.started.clear();
        ASSERT_TRUE(client::launch(target, {}, platform()));
        ASSERT_EQ(starter.started.size(), 1u);
        EXPECT_EQ(starter.started[0].argument, std::nullopt);
    }
}

TEST_F(Launch, RefusesUnreadableTargetsBeforeAnything)
{
    // The round without a client comes first because an installation stays on disk for the rest of
    // the test. That round shows the order of the checks: the reply is the refusal, not the
    // message that Roblox isn't installed.
    for (bool installed : { false, true }) {
        SCOPED_TRACE(installed);
        if (installed)
            install_client();
        auto reply = client::launch("18 18", recording_steps(), platform());
        ASSERT_FALSE(reply);
        EXPECT_EQ(reply.error(), client::refusal_message());
        EXPECT_TRUE(starter.started.empty());
        EXPECT_TRUE(steps_run.empty());
    }
}

TEST_F(Launch, WithoutAClientSaysSoAndTouchesNothing)
{
    auto reply = client::launch("1818", recording_steps(), platform());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
        "Roblox isn't installed in " + (local / "Roblox" / "Versions").string() + " or "
            + (program_files / "Roblox" / "Versions").string()
            + ". Download it from roblox.com and install it with Wine, or start Vask with LOCALAPPDATA set to the "
              "folder that holds Roblox/Versions.");
    EXPECT_TRUE(starter.started.empty());
    EXPECT_TRUE(steps_run.empty());
    // A failed launch must not leave folders or settings files behind.
    EXPECT_FALSE(std::filesystem::exists(local));
    EXPECT_FALSE(std::filesystem::exists(data / "perf.json"));
    EXPECT_FALSE(std::filesystem::exists(data / "settings.json"));

    // The client folders left to the Wine prefix: the message names it.
    environment.variables.erase("LOCALAPPDATA");
    // Both variables have to go. With either one set, the search would still have a folder named
    // by the environment.
    environment.variables.erase("ProgramFiles(x86)");
    reply = client::launch("1818", recording_steps(), platform());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), client::not_installed_message(client::client_search(environment)));
    // The comparison above builds its expected text with the same functions as the launch, so this
    // line pins the prefix path separately. The closing full stop makes sure that the path ends
    // there.
    EXPECT_NE(reply.error().find("in the Wine prefix " + (temp / "prefix").string() + "."), std::string::npos);
    EXPECT_TRUE(starter.started.empty());
}

TEST_F(Launch, WritesTheCapWhenOneIsSet)
{
    install_client();
    // The file is written before the launch, which must pick up 144 and hand it to the cap step
    // after mods and flags.
    test::write_file(data / "perf.json", R"({"fpsCap": 144})");
    ASSERT_TRUE(client::launch_player(std::nullopt, recording_steps(), platform()));
    EXPECT_EQ(steps_run, (std::vector<std::string> { "mods", "flags", "cap 144" }));
}

TEST_F(Launch, FailingStepsDoNotStopTheStart)
{
    install_client();
    // The first two steps throw and the third is left empty. Neither exception may reach the
    // caller, and the client must still be started once.
    client::LaunchSteps throwing {
        [] { throw std::runtime_error("mods"); },
        [] { throw std::runtime_error("flags"); },
        {},
    };
    ASSERT_TRUE(client::launch_player("roblox://x", throwing, platform()));
    EXPECT_EQ(starter.started.size(), 1u);
}

TEST_F(Launch, ChoosesThePriorityClassFromPerformanceSettings)
{
    struct Case {
        std::string priority;
        platform::PriorityClass expected;
    };
    // The words match exactly: "High" with a capital and "above " with a trailing blank fall back
    // to Normal, and so does "realtime", which has no class of its own here.
    Case const cases[] = {
        { "", platform::PriorityClass::Normal },
        { "above", platform::PriorityClass::AboveNormal },
        { "high", platform::PriorityClass::High },
        { "High", platform::PriorityClass::Normal },
        { "above ", platform::PriorityClass::Normal },
        { "realtime", platform::PriorityClass::Normal },
    };
    install_client();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.priority);
        // The priority is pasted into the JSON without escaping, so rows must not hold quotes or
        // backslashes. Rewriting the file each round also shows that a launch doesn't keep the
        // settings of the one before.
        test::write_file(data / "perf.json", R"({"priority": ")" + c.priority + R"("})");
        starter.started.clear();
        ASSERT_TRUE(client::launch_player(std::nullopt, {}, platform()));
        ASSERT_EQ(starter.started.size(), 1u);
        EXPECT_EQ(starter.started[0].priority, c.expected);
    }
}

TEST_F(Launch, ReportsAStartThatFails)
{
    install_client();
    // The fake starter is told to fail with this code. Its text and number, 13 on Linux, come back
    // in the reply.
    starter.refusal = std::make_error_code(std::errc::permission_denied);
    auto reply = client::launch("1", {}, platform());
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(), "Couldn't start Roblox: Permission denied (os error 13)");
}

TEST_F(Launch, SaysWhenWineIsMissingToRunTheWindowsClient)
{
    // A built PE image is put in place so that the search succeeds and the launch gets as far as
    // the real starter.
    test::write_file(local / "Roblox" / "Versions" / "version-pe" / "RobloxPlayerBeta.exe", test::build_pe());
    // The folder is never created here, so looking for Wine along this PATH finds nothing.
    env.set("PATH", (temp / "no-programs").string());
    client::Platform const real { environment, platform::system_process_list(), platform::system_process_starter(),
        handlers, own_exe };
    auto reply = client::launch("1", {}, real);
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error(),
        "Couldn't start Roblox: Wine was not found (the game client is a Windows program and runs through Wine). "
        "Install Wine, or put it on the PATH, and try again");
}

TEST_F(Launch, PassesTheUriOfTheUriModeUnchanged)
{
    install_client();
    // The blank and the quote would make launch_uri_for refuse a target; launch_player hands the
    // string on as a single argument.
    ASSERT_TRUE(client::launch_player("roblox-player:1+a b\"c", {}, platform()));
    ASSERT_EQ(starter.started.size(), 1u);
    EXPECT_EQ(starter.started[0].argument, "roblox-player:1+a b\"c");
}

// The whole road with the real process starter and process list: the fake client is started,
// sees its argument and folder, and is then seen as running.
TEST_F(Launch, StartsTheFakeClientProcess)
{
    auto const exe = test::install_fake_client(local, "version-fake");
    // Must be set before the launch, because a child process takes its environment from the moment
    // it is started.
    env.set("VASK_FAKE_CLIENT_RECORD", (temp / "record.json").string());
    client::Platform const real { environment, platform::system_process_list(), platform::system_process_starter(),
        handlers, own_exe };
    auto reply = client::launch("https://www.roblox.com/games/1818?privateServerLinkCode=p1", {}, real);
    ASSERT_TRUE(reply) << reply.error();
    // The child runs on its own, so its record may not exist yet when launch returns.
    auto record = test::wait_for_record(temp / "record.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(record->argv,
        (std::vector<std::string> { exe.string(), "roblox://experiences/start?placeId=1818&linkCode=p1" }));
    EXPECT_EQ(std::filesystem::path(record->cwd), exe.parent_path());
    // Has to come before the process is stopped, as it looks for the client in the live process
    // list.
    EXPECT_TRUE(client::roblox_running(platform::system_process_list()));
    EXPECT_TRUE(test::stop_process(record->pid));
}

} // namespace
