/*
 * Checks how a running copy answers a second start, and what decides whether two starts belong to
 * the same copy. The second start's arguments go to on_second_instance, which brings the main
 * window forward if there is one and then sends the page or the failed launch to it. FakeApp
 * writes each call down as text, so comparing the lists checks the order of the calls as well as
 * their content. The last test covers the handler for commands nobody knows, which has to hand the
 * request back unanswered.
 */
#include "app/second_instance.h"
#include "app/windowed.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

namespace {

struct FakeApp final : shell::AppHandle {
    // One text for each call, in the order they came. Payloads arrive already encoded as JSON,
    // which is why the expected texts carry quotes.
    std::vector<std::string> calls;
    bool main_exists = true;
    std::string version() const override { return "0.2.0"; }
    void emit(std::string_view event, std::string payload) override
    {
        calls.push_back("emit " + std::string(event) + " " + payload);
    }
    void emit_when_listened(std::string_view label, std::string_view event, std::string payload) override
    {
        calls.push_back("to " + std::string(label) + " when listened " + std::string(event) + " " + payload);
    }
    void show_window(std::string_view label) override { calls.push_back("show " + std::string(label)); }
    void unminimize_window(std::string_view label) override { calls.push_back("unminimize " + std::string(label)); }
    void focus_window(std::string_view label) override { calls.push_back("focus " + std::string(label)); }
    // Only main can exist, and clearing main_exists stands for a copy that has no window.
    bool has_window(std::string_view label) const override { return main_exists && label == "main"; }
};

TEST(SecondInstance, BringsMainForwardAndSendsThePage)
{
    struct Case {
        std::vector<std::string> args;
        std::vector<std::string> calls;
    };
    std::vector<std::string> const forward = { "show main", "unminimize main", "focus main" };
    // Appends the event to a copy of the window calls, so a case also fails when the event is sent
    // before the window is brought forward.
    auto with = [&](std::string emit) {
        auto calls = forward;
        calls.push_back(emit);
        return calls;
    };
    // The first --page wins, and the argument after it is taken as it stands, even if it looks
    // like a switch. A switch with no value only brings the window forward, and --Page is not
    // --page. The page is encoded as JSON, so a"b is sent as "a\"b".
    std::vector<Case> cases = {
        { { "vask", "--page", "mods" }, with("emit navigate \"mods\"") },
        { { "vask", "--page" }, forward },
        { { "vask", "--page", "mods", "--page", "home" }, with("emit navigate \"mods\"") },
        { { "vask" }, forward },
        { { "vask", "--Page", "mods" }, forward },
        { { "vask", "--page", "--page" }, with("emit navigate \"--page\"") },
        { { "vask", "--page", "a\"b" }, with("emit navigate \"a\\\"b\"") },
        // A game link whose start failed with no notification service to say so.
        { { "vask", "--launch-failed", "Couldn't start Roblox: Wine was not found" },
            with("to main when listened launch-failed \"Couldn't start Roblox: Wine was not found\"") },
        { { "vask", "--launch-failed" }, forward },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.args.size());
        // A new recorder for each case, since the calls pile up in it.
        FakeApp app;
        app::on_second_instance(app, c.args, "/somewhere");
        EXPECT_EQ(app.calls, c.calls);
    }
}

// With no window to show, the show, unminimize and focus calls must be left out, but the event
// still goes out.
TEST(SecondInstance, WithoutMainOnlySendsThePage)
{
    FakeApp app;
    app.main_exists = false;
    app::on_second_instance(app, { "vask", "--page", "settings" }, "");
    EXPECT_EQ(app.calls, (std::vector<std::string> { "emit navigate \"settings\"" }));
}

TEST(InstanceKey, IdentifierUserAndTheDataFolderInUse)
{
    test::TempDir dir;
    test::EnvGuard env;
    // Works the key out again on each call, so it follows the changes made to the environment in
    // between.
    auto key = [] { return app::instance_key("app.vask.launcher", 1000); };

    // Without APPDATA the data folder comes from XDG_DATA_HOME: it must still tell copies apart.
    env.unset("APPDATA").set("XDG_DATA_HOME", (dir / "a").string());
    auto const first = key();
    EXPECT_TRUE(first.starts_with("app.vask.launcher-1000-"));
    env.set("XDG_DATA_HOME", (dir / "b").string());
    EXPECT_NE(key(), first);

    env.set("APPDATA", (dir / "a").string());
    auto const by_appdata = key();
    // Another spelling of the same folder: b/../a is a. Were the raw text used for the key, one
    // data folder could get two running copies.
    env.set("APPDATA", (dir / "b" / ".." / "a").string());
    EXPECT_EQ(key(), by_appdata);
    EXPECT_NE(app::instance_key("app.vask.launcher", 1001), by_appdata);
}

TEST(UnknownCommandHandler, GivesEveryRequestBack)
{
    bool answered = false;
    // The reply only sets a flag, which catches a handler that answers and still returns false.
    shell::InvokeRequest request { "status", core::json::Value { nullptr },
        shell::Reply([&](bool, std::string) { answered = true; }), nullptr };
    EXPECT_FALSE(app::unknown_command_handler()(std::move(request)));
    EXPECT_FALSE(answered);
}

} // namespace
