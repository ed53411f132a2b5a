/*
 * Sends library commands as JSON through the real command table and checks the answers, while a
 * fake web server stands in for the online service. The environment points at fresh temporary
 * folders, so that the answers start from no earlier play data. Each call blocks until its own
 * answer has come, so the commands run one after another.
 */
#include "app/command_table.h"

#include "core/json_value.h"
#include "shell/invoke.h"
#include "support/env_guard.h"
#include "support/fake_web_api.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <future>

namespace {

struct Reply {
    bool ok = false;
    std::string text;
};

// Sends one command through the real command table and waits for its answer.
Reply call(std::shared_ptr<app::CommandContext const> context, std::string command, std::string_view payload)
{
    // Shared with the callback, so the promise lives as long as either side needs it. It takes one
    // answer: a second set_value would throw.
    auto answered = std::make_shared<std::promise<Reply>>();
    auto answer = answered->get_future();
    auto value = core::json::parse_strict(payload);
    EXPECT_TRUE(value);
    // True is expected of the handler even for payloads it turns down; the refusal shows in the
    // reply's `ok`.
    EXPECT_TRUE(app::command_handler(std::move(context))(shell::InvokeRequest { std::move(command), std::move(*value),
        shell::Reply([answered](bool ok, std::string text) { answered->set_value(Reply { ok, std::move(text) }); }), nullptr }));
    EXPECT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready);
    return answer.get();
}

// The game library's commands reach the web service of the context they are given.
TEST(LibraryCommands, AnswerFromTheContextsWebService)
{
    test::TempDir folder;
    test::EnvGuard guard;
    guard.set("APPDATA", (folder / "appdata").string()).set("LOCALAPPDATA", (folder / "local").string());
    test::FakeWebApi fake;
    auto context = std::make_shared<app::CommandContext>();
    context->web_api = library::web_api_at(fake.origin());

    struct Case {
        char const* command;
        char const* payload;
        bool ok;
        std::string text;
    };
    Case const cases[] = {
        { "home", "{}", true, R"({"games":[],"sessions":[],"totalPlaytime":0,"totalSessions":0,"fetchFailed":false})" },
        { "profile", "{}", true, "null" },
        { "search", R"({"query":"kart"})", true,
            R"([{"universeId":5100233,"placeId":14001259,"name":"Kart Rush","icon":")" + fake.origin()
                + R"(/images/icon/5100233.png","players":25600,"rating":97}])" },
        { "search", R"({"query":5})", false, "" },
        { "search", "{}", false, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.payload);
        auto const answer = call(context, c.command, c.payload);
        EXPECT_EQ(answer.ok, c.ok) << answer.text;
        if (c.ok) {
            EXPECT_EQ(answer.text, c.text);
        } else {
            // A refused call is not held to an exact text: both a number (5) and a missing field
            // must be answered with a message that names `query`.
            EXPECT_NE(answer.text.find("`query`"), std::string::npos) << answer.text;
        }
    }

    auto const rows = call(context, "discover", "{}");
    EXPECT_TRUE(rows.ok);
    EXPECT_NE(rows.text.find(R"("title":"Popular Right Now")"), std::string::npos);
    // The count of one shows that the command reached the fake server, and that it asked for the
    // sorts only once.
    EXPECT_EQ(fake.count("/explore-api/v1/get-sorts"), 1u);
}

} // namespace
