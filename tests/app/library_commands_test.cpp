#include "app/command_table.h"

#include "invoke_support.h"
#include "support/env_guard.h"
#include "support/fake_web_api.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

using test::Answers;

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
        { "home", "{}", true, R"({"games":[],"sessions":[],"totalPlaytime":0,"totalSessions":0})" },
        { "profile", "{}", true, "null" },
        { "search", R"({"query":"kart"})", true,
            R"([{"universeId":5100233,"placeId":14001259,"name":"Kart Rush","icon":")" + fake.origin()
                + R"(/images/icon/5100233.png","players":25600,"rating":97}])" },
        { "search", R"({"query":5})", false, "" },
        { "search", "{}", false, "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(std::string(c.command) + " " + c.payload);
        Answers answers;
        EXPECT_TRUE(app::command_handler(context)(test::request(c.command, test::payload(c.payload), answers.reply())));
        ASSERT_TRUE(answers.wait_for(1));
        auto const answer = answers.all().front();
        EXPECT_EQ(answer.ok, c.ok) << answer.text;
        if (c.ok) {
            EXPECT_EQ(answer.text, c.text);
        } else {
            EXPECT_NE(answer.text.find("`query`"), std::string::npos) << answer.text;
        }
    }

    Answers answers;
    EXPECT_TRUE(app::command_handler(context)(test::request("discover", test::payload("{}"), answers.reply())));
    ASSERT_TRUE(answers.wait_for(1));
    EXPECT_TRUE(answers.all().front().ok);
    EXPECT_NE(answers.all().front().text.find(R"("title":"Popular Right Now")"), std::string::npos);
    EXPECT_EQ(fake.count("/explore-api/v1/get-sorts"), 1u);
}

} // namespace
