#include "app/command_row.h"
#include "app/command_table.h"
#include "app/dispatcher.h"

#include "invoke_support.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>

namespace {

using test::CommandAnswer;
using test::Answers;
using test::payload;
using test::request;

// A gate that a task waits at until the test opens it.
class Gate {
public:
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [&] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_open = false;
};

Gate* gate_first = nullptr;
Gate* gate_second = nullptr;

using Result = std::expected<nlohmann::ordered_json, std::string>;

Result count_up(std::uint64_t count)
{
    return count + 1;
}

// Takes the request too, as bodies that need the process's context do.
Result describe_pair(app::Call const& call, std::string const& name, std::optional<core::Resolution> size)
{
    return std::string(call.command) + ":" + name + ":" + (size ? std::to_string(size->width) : "none");
}

constexpr std::array TEST_TABLE {
    app::Command { "now", app::Runs::WithinCall, [](app::Call const&) -> Result { return "now"; } },
    app::Command { "first", app::Runs::Task,
        [](app::Call const&) -> Result {
            gate_first->wait();
            return "first";
        } },
    app::Command { "second", app::Runs::Task,
        [](app::Call const&) -> Result {
            gate_second->wait();
            return "second";
        } },
    app::Command {
        "task_fails", app::Runs::Task, [](app::Call const&) -> Result { return std::unexpected("It broke."); } },
    app::Command {
        "task_throws", app::Runs::Task, [](app::Call const&) -> Result { throw std::runtime_error("secret detail"); } },
    app::Command { "call_throws", app::Runs::WithinCall,
        [](app::Call const&) -> Result { throw std::runtime_error("secret detail"); } },
    app::Command { "task_count", app::Runs::Task, app::body<count_up, app::arg::U64<"count">> },
    app::Command { "pair", app::Runs::WithinCall,
        app::body<describe_pair, app::arg::Text<"name">, app::arg::SizeOrNull<"size">> },
    app::Command {
        "version", app::Runs::WithinCall, [](app::Call const& call) -> Result { return call.app->version(); } },
};

std::shared_ptr<app::CommandContext const> context()
{
    return std::make_shared<app::CommandContext const>();
}

TEST(Dispatcher, UnknownNameIsReleasedWithoutAnswer)
{
    std::string_view const names[] = { "Now", "NOW", " now", "now ", "no-w", "", "first\n", "status", "launch" };
    Answers answers;
    for (auto name : names) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(app::dispatch(TEST_TABLE, context(), request(std::string(name), payload("{}"), answers.reply())));
    }
    // The released channels stayed silent; the shell answers "Command {} not found" itself.
    EXPECT_TRUE(answers.all().empty());
}

TEST(Dispatcher, WithinCallCommandIsAnsweredBeforeReturning)
{
    Answers answers;
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("now", payload("{}"), answers.reply())));
    EXPECT_EQ(answers.all(), (std::vector<CommandAnswer> { { true, "\"now\"" } }));
}

TEST(Dispatcher, CommandWithoutArgumentsRunsWithRawBytes)
{
    Answers answers;
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("now", shell::RawBytes { 1, 2, 3 }, answers.reply())));
    EXPECT_EQ(answers.all(), (std::vector<CommandAnswer> { { true, "\"now\"" } }));
}

TEST(Dispatcher, BodyGetsTheApplicationHandleOfTheRequest)
{
    Answers answers;
    auto app = std::make_shared<test::FakeApp>();
    app->running_version = "9.9.9";
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("version", payload("null"), answers.reply(), app)));
    EXPECT_EQ(answers.all(), (std::vector<CommandAnswer> { { true, "\"9.9.9\"" } }));
}

TEST(Dispatcher, SlowTasksAnswerInFinishingOrderWhileWithinCallCommandAnswersAtOnce)
{
    Gate first, second;
    gate_first = &first;
    gate_second = &second;
    Answers answers;
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("first", payload("{}"), answers.reply())));
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("second", payload("{}"), answers.reply())));
    // Both tasks are running and blocked; the within-call command is not held up by them.
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("now", payload("{}"), answers.reply())));
    EXPECT_EQ(answers.all(), (std::vector<CommandAnswer> { { true, "\"now\"" } }));

    second.open();
    ASSERT_TRUE(answers.wait_for(2));
    first.open();
    ASSERT_TRUE(answers.wait_for(3));
    EXPECT_EQ(
        answers.all(), (std::vector<CommandAnswer> { { true, "\"now\"" }, { true, "\"second\"" }, { true, "\"first\"" } }));
}

TEST(Dispatcher, ManyTasksRunAtOnce)
{
    // More tasks than processors, all blocked together until the gate opens: none may wait for
    // another to finish first.
    Gate gate;
    gate_first = &gate;
    Answers answers;
    std::size_t const count = 24;
    for (std::size_t i = 0; i < count; ++i)
        EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("first", payload("{}"), answers.reply())));
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("task_fails", payload("{}"), answers.reply())));
    ASSERT_TRUE(answers.wait_for(1));
    gate.open();
    ASSERT_TRUE(answers.wait_for(count + 1));
    EXPECT_EQ(answers.all().front(), (CommandAnswer { false, "It broke." }));
}

TEST(Dispatcher, ExactlyOneAnswerAlsoWhenCommandFails)
{
    struct Case {
        std::string_view command;
        std::string_view payload;
        CommandAnswer answer;
    };
    Case const cases[] = {
        { "task_fails", "{}", { false, "It broke." } },
        { "task_throws", "{}", { false, app::INTERNAL_FAULT_MESSAGE } },
        { "call_throws", "{}", { false, app::INTERNAL_FAULT_MESSAGE } },
        { "task_count", R"({"count":41})", { true, "42" } },
        { "task_count", R"({"count":-1})",
            { false, "invalid args `count` for command `task_count`: invalid value: integer `-1`, expected u64" } },
        { "task_count", R"({})",
            { false, "invalid args `count` for command `task_count`: command task_count missing required key count" } },
        { "pair", R"({"name":"a","size":[3,4]})", { true, R"("pair:a:3")" } },
        { "pair", R"({"name":"a"})", { true, R"("pair:a:none")" } },
        // Both arguments are wrong: the first in the row's order refuses the command.
        { "pair", R"({"size":"big","name":1})",
            { false, "invalid args `name` for command `pair`: invalid type: integer `1`, expected a string" } },
        { "pair", R"({"name":"a","size":[3]})",
            { false, "invalid args `size` for command `pair`: invalid length 1, expected a tuple of size 2" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + std::string(c.payload));
        Answers answers;
        EXPECT_TRUE(
            app::dispatch(TEST_TABLE, context(), request(std::string(c.command), payload(c.payload), answers.reply())));
        ASSERT_TRUE(answers.wait_for(1));
        // A second answer, had one been given, would have arrived by now.
        EXPECT_FALSE(answers.wait_for(2, std::chrono::milliseconds(100)));
        EXPECT_EQ(answers.all(), (std::vector<CommandAnswer> { c.answer }));
    }
}

TEST(Dispatcher, TaskReadsArgumentsFromRawBytesAsRefused)
{
    Answers answers;
    EXPECT_TRUE(app::dispatch(TEST_TABLE, context(), request("task_count", shell::RawBytes {}, answers.reply())));
    ASSERT_TRUE(answers.wait_for(1));
    EXPECT_EQ(answers.all(),
        (std::vector<CommandAnswer> { { false,
            "invalid args `count` for command `task_count`: command task_count expected a value for key count but the "
            "IPC "
            "call used a bytes payload" } }));
}

TEST(CommandTable, NamesAreDistinctLowerCaseWithUnderscores)
{
    std::set<std::string_view> seen;
    for (auto const& command : app::command_table()) {
        SCOPED_TRACE(command.name);
        EXPECT_TRUE(seen.insert(command.name).second);
        EXPECT_GE(command.name.size(), 4u);
        EXPECT_LE(command.name.size(), 19u);
        EXPECT_TRUE(std::all_of(
            command.name.begin(), command.name.end(), [](char c) { return (c >= 'a' && c <= 'z') || c == '_'; }));
    }
}

TEST(CommandTable, RunsExactlyTheCommandsAnsweredWithinTheCallThere)
{
    // Every command of the front end that is answered within the call. A row missing from the
    // table, or a row run as a task, fails here.
    std::set<std::string_view> const within_call { "status", "launch", "initial_page", "get_settings", "set_accent",
        "toggle_favourite", "set_handler", "release_info", "release_seen", "cloud_configure", "cloud_cancel",
        "overlay_get", "overlay_set", "overlay_test" };
    std::set<std::string_view> answered_within_call;
    for (auto const& command : app::command_table()) {
        if (command.runs == app::Runs::WithinCall)
            answered_within_call.insert(command.name);
    }
    EXPECT_EQ(answered_within_call, within_call);
}

TEST(CommandHandler, AnswersThroughTheShellsHandlerType)
{
    test::TempDir folder;
    test::EnvGuard env;
    env.set("APPDATA", folder.path().string());
    shell::CommandHandler handler = app::command_handler(context());
    Answers answers;
    EXPECT_TRUE(handler(request("get_settings", shell::RawBytes { 0 }, answers.reply())));
    EXPECT_FALSE(handler(request("get-settings", payload("{}"), answers.reply())));
    EXPECT_FALSE(handler(request("Status", payload("{}"), answers.reply())));
    EXPECT_TRUE(handler(request("set_accent", shell::RawBytes { 0 }, answers.reply())));
    EXPECT_TRUE(handler(request("toggle_favourite", payload(R"({"universeId":"5"})"), answers.reply())));
    EXPECT_EQ(answers.all(),
        (std::vector<CommandAnswer> {
            { true, R"({"accent":"#8B5CF6","favourites":[],"handlerWanted":false,"protocolBackup":{}})" },
            { false,
                "invalid args `accent` for command `set_accent`: command set_accent expected a value for key accent "
                "but "
                "the IPC call used a bytes payload" },
            { false,
                "invalid args `universeId` for command `toggle_favourite`: invalid type: string \"5\", expected u64" },
        }));
    // Refused before the settings were read or written.
    EXPECT_FALSE(std::filesystem::exists(folder / "Vask" / "settings.json"));
}

TEST(CommandHandler, OverlayRowsReadTheRecordBeforeTheBodyRuns)
{
    test::TempDir folder;
    test::EnvGuard env;
    env.set("APPDATA", folder.path().string());
    shell::CommandHandler handler = app::command_handler(context());
    Answers answers;
    for (auto const* bad : { R"({"overlay":{"enabled":1}})", R"({"overlay":{"saved":[["a",null,3]]}})",
             R"({"overlay":{"saved":[7]}})", R"({"overlay":{"notes":"a","notes":"b"}})", R"({})" })
        EXPECT_TRUE(handler(request("overlay_set", payload(bad), answers.reply())));
    ASSERT_EQ(answers.all().size(), 5u);
    for (auto const& answer : answers.all()) {
        SCOPED_TRACE(answer.text);
        EXPECT_FALSE(answer.ok);
        EXPECT_TRUE(answer.text.starts_with("invalid args `overlay` for command `overlay_set`: "));
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "Vask" / "overlay.json"));

    Answers good;
    EXPECT_TRUE(handler(request("overlay_set", payload(R"({"overlay":{"notes":"n"}})"), good.reply())));
    EXPECT_TRUE(handler(request("overlay_get", shell::RawBytes {}, good.reply())));
    auto const stored = R"({"enabled":false,"crosshair":null,"saved":[],"hotkey":"Ctrl+Shift+B","notes":"n"})";
    EXPECT_EQ(good.all(), (std::vector<CommandAnswer> { { true, stored }, { true, stored } }));
}

TEST(CommandHandler, HandleInvokeIsTheShellsHandlerWithTheInstalledContext)
{
    shell::CommandHandler const handler = app::handle_invoke;
    auto context = std::make_shared<app::CommandContext>();
    context->arguments = { "vask", "--page", "mods" };
    app::install_command_context(context);
    Answers answers;
    EXPECT_TRUE(handler(request("initial_page", payload("{}"), answers.reply())));
    app::install_command_context(nullptr);
    EXPECT_TRUE(handler(request("initial_page", payload("{}"), answers.reply())));
    EXPECT_FALSE(handler(request("Initial_page", payload("{}"), answers.reply())));
    EXPECT_EQ(answers.all(), (std::vector<CommandAnswer> { { true, "\"mods\"" }, { true, "null" } }));
}

} // namespace
