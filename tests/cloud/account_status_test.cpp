/*
 * Checks the account status: who is signed in, whether the service answers, what copy it holds and
 * whether the last load can be undone. A status call first needs a saved session that opens, then
 * asks /me, and asks /sync only when /me accepted the token. Each stage that fails ends the path
 * with its own message, and only a rejected token or a session that can no longer be opened
 * deletes the saved sign-in. The undo flag depends on local files alone. Requests are scripted and
 * logged by a fake service.
 */
#include "cloud/account_status.h"
#include "cloud/remote.h"
#include "cloud/session_file.h"
#include "cloud/undo_record.h"

#include "cloud_fixture.h"

#include <algorithm>
#include <functional>
#include <chrono>

namespace {

using namespace std::chrono_literals;
using test::Scripted;

class AccountStatus : public test::CloudTest {
protected:
    // A failed reply is recorded as a failure and becomes an empty text, so the comparison that
    // follows fails too instead of reading a reply that is not there.
    std::string status()
    {
        auto reply = cloud::cloud_status(context);
        EXPECT_TRUE(reply);
        return reply ? reply->dump() : std::string();
    }

    // Builds the reply by hand, so key order and spacing are checked as well. The user, remote and
    // message arguments go in as raw JSON: a text must bring its own quotes, and null is passed as
    // a bare word.
    std::string expected(std::string_view user, bool online, std::string_view remote, std::string_view message,
        bool can_undo = false) const
    {
        return R"({"configured":true,"endpoint":")" + service.origin() + R"(","user":)" + std::string(user)
            + R"(,"online":)" + (online ? "true" : "false") + R"(,"remote":)" + std::string(remote)
            + R"(,"message":)" + std::string(message) + R"(,"canUndo":)" + (can_undo ? "true" : "false") + "}";
    }

    // The account that sign_in() signs in, with its fields in the order the reply writes them.
    static constexpr std::string_view USER = R"({"id":"acc-1","email":"me@example.test","verified":true})";
};

TEST_F(AccountStatus, SignedOutAsksTheServiceNothing)
{
    EXPECT_EQ(status(), expected("null", false, "null", "null"));
    EXPECT_TRUE(service.requests().empty());

    // Without a built-in origin there is no service to name, so configured turns false and the
    // endpoint is empty.
    context.built_in_origin = "";
    EXPECT_EQ(status(),
        R"({"configured":false,"endpoint":"","user":null,"online":false,"remote":null,"message":null,"canUndo":false})");
}

TEST_F(AccountStatus, SignedInShowsTheAccountAndItsCloudCopy)
{
    auto const token = sign_in();
    // The reply gives the size of the stored data, not the data: 2048 letters become bytes 2048.
    service.set_stored("acc-1", { 4, std::string(2048, 'z'), 1'700'000'123 });
    EXPECT_EQ(status(), expected(USER, true, R"({"revision":4,"bytes":2048,"updated":1700000123})", "null"));

    auto const log = service.requests();
    // One request each, /me before /sync. The size is asserted first because the lines below index
    // the log.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].path, "/me");
    EXPECT_EQ(log[1].path, "/sync");
    for (auto const& request : log) {
        SCOPED_TRACE(request.path);
        EXPECT_EQ(request.method, "GET");
        EXPECT_EQ(request.header("Authorization"), "Bearer " + token);
        EXPECT_TRUE(request.body.empty());
    }
}

TEST_F(AccountStatus, AnswerOfMeDecidesWhatFollows)
{
    struct Case {
        std::string name;
        Scripted me;
        std::string reply_user;
        std::string message;
        bool still_saved;
    };
    std::string const offline = R"("You're offline. Everything saved on this PC is still available.")";
    // Only the 401 ends the sign-in. The other answers, even the 403 and the redirect, read as
    // being offline: the user shown then comes from the saved session, whose file stays.
    Case const cases[] = {
        { "403", Scripted::reply(403, R"({"error":"Forbidden."})"), std::string(USER), offline, true },
        { "500 with HTML", Scripted::reply(500, "<html></html>", "text/html"), std::string(USER), offline, true },
        { "302", Scripted::redirect("/elsewhere"), std::string(USER), offline, true },
        { "no answer", Scripted::stall(), std::string(USER), offline, true },
        { "401", Scripted::reply(401, R"({"error":"Sign in first."})"), "null",
            R"("Your session expired. Sign in again when you're ready.")", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Signing in again for each case keeps the cases independent of what the one before did to
        // the session.
        sign_in();
        service.script("GET", "/me", c.me);
        // Leaves only the requests of the status call below in the log.
        service.clear_requests();
        // Only the stalled service is waited for briefly; the others answer at once.
        context.request_limit = c.me.kind == Scripted::Kind::StallBeforeHead ? 300ms : 10s;
        EXPECT_EQ(status(), expected(c.reply_user, false, "null", c.message));
        EXPECT_EQ(std::filesystem::exists(data("cloud-session.bin")), c.still_saved);
        // "/sync" is asked only of a service that accepted the token.
        auto const log = service.requests();
        EXPECT_FALSE(std::ranges::any_of(log, [](auto const& request) { return request.path == "/sync"; }));
    }
    // After the 401 the next status is simply signed out, and asks nothing.
    service.clear_scripts();
    service.clear_requests();
    EXPECT_EQ(status(), expected("null", false, "null", "null"));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(AccountStatus, ASignInThatNoLongerOpensIsSignedOutWithAMessageOnce)
{
    // The key lies in the configuration folder and the sealed session in the data folder, so a
    // test can spoil one without touching the other.
    auto const key = folder() / "config" / "vask" / "key";
    struct Case {
        char const* name;
        std::function<void()> spoil;
        std::string reason;
    };
    Case const cases[] = {
        { "its key was replaced",
            [&] {
                // Five bytes are no usable key, so the next protect() has to make a new one. The
                // session was sealed with the old key and cannot be opened with it.
                test::write_file(key, std::string(5, 'k'));
                ASSERT_TRUE(context.storage->protect("makes a new key"));
            },
            "the sealed bytes do not open with this user's key" },
        { "its key is open to the group",
            [&] { std::filesystem::permissions(key, std::filesystem::perms::group_read, std::filesystem::perm_options::add); },
            "the key file is open to other users" },
        { "its key is gone", [&] { std::filesystem::remove(key); }, "there is no key" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // Also clears what the case before did to the key and its permissions, so that sign_in()
        // starts with a new one.
        std::filesystem::remove_all(key.parent_path());
        sign_in();
        service.clear_requests();
        c.spoil();
        // The message passes through a JSON dump because expected() takes raw JSON, quotes
        // included.
        EXPECT_EQ(status(),
            expected("null", false, "null",
                nlohmann::ordered_json(cloud::unopenable_sign_in_message(c.reason)).dump()));
        // The check above builds its text with the same function and would accept any wording, so
        // the wording itself is compared here.
        EXPECT_EQ(cloud::unopenable_sign_in_message(c.reason),
            "Your saved sign-in can't be opened any more (" + c.reason
                + "), so you've been signed out. Sign in again when you're ready.");
        EXPECT_TRUE(service.requests().empty());
        // With the session file deleted, the second status finds nobody signed in and has no
        // message left to give.
        EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
        EXPECT_EQ(status(), expected("null", false, "null", "null"));
    }

    // A key that cannot be had just now signs nobody out.
    std::filesystem::remove_all(key.parent_path());
    sign_in();
    // A folder that others can write to bars the use of the key but does not show the session to
    // be lost. The file must therefore stay, and once the permission is taken back the same
    // sign-in works again.
    std::filesystem::permissions(key.parent_path(), std::filesystem::perms::others_write, std::filesystem::perm_options::add);
    EXPECT_EQ(status(), expected("null", false, "null", "null"));
    EXPECT_TRUE(std::filesystem::exists(data("cloud-session.bin")));
    std::filesystem::permissions(key.parent_path(), std::filesystem::perms::others_write, std::filesystem::perm_options::remove);
    EXPECT_EQ(status().find(R"("user":null)"), std::string::npos);
}

TEST_F(AccountStatus, TroubleWithTheCloudCopyKeepsItOnline)
{
    struct Case {
        std::string name;
        Scripted sync;
        std::string message;
    };
    // The account was accepted by /me, so it stays online in every case. An answer that is no JSON
    // or an error gives a message; a JSON answer with a missing or mistyped field only leaves the
    // remote copy unknown.
    Case const cases[] = {
        { "not JSON", Scripted::reply(200, "stored", "text/plain"), R"("The service sent an unexpected response.")" },
        { "refused", Scripted::reply(503, R"({"error":"Sync is resting."})"), R"("Sync is resting.")" },
        { "lacks bytes", Scripted::reply(200, R"({"revision":3})"), "null" },
        { "revision as text", Scripted::reply(200, R"({"revision":"3","bytes":1})"), "null" },
    };
    sign_in();
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        service.script("GET", "/sync", c.sync);
        EXPECT_EQ(status(), expected(USER, true, "null", c.message));
    }
}

TEST_F(AccountStatus, CanUndoWhileTheLastLoadsBackupHoldsAnItem)
{
    // This backup holds one item, mods, while the folder 42 below starts out empty.
    std::filesystem::create_directories(data("cloud-backups/1700000000123456789/mods"));
    std::filesystem::create_directories(data("cloud-backups/42"));
    struct Case {
        std::optional<std::string> record;
        bool can_undo;
    };
    // An undo needs both a record that is a JSON string and a backup folder with something in it.
    // The last case names the filled folder but without quotes, and is refused for its type.
    Case const cases[] = {
        { std::nullopt, false },
        { R"("1700000000123456789")", true },
        { R"("42")", false }, // the folder holds none of the four items
        { R"("12a")", false },
        { R"("")", false },
        { R"("../1700000000123456789")", false },
        { "1700000000123456789", false }, // a number, not a JSON string
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.record.value_or("(no file)"));
        std::filesystem::remove(data("cloud-undo.json"));
        if (c.record)
            test::write_file(data("cloud-undo.json"), *c.record);
        EXPECT_EQ(cloud::read_undo_record().has_value(), c.can_undo);
        EXPECT_EQ(status(), expected("null", false, "null", "null", c.can_undo));
    }
    // The record 42 was refused above for its empty folder; a single item is enough to make it
    // valid.
    test::write_file(data("cloud-backups/42/perf.json"), "{}");
    test::write_file(data("cloud-undo.json"), R"("42")");
    EXPECT_EQ(cloud::read_undo_record(), data("cloud-backups/42"));
}

TEST(Remote, ReadsObjectOrArrayAndWritesUpdatedAlways)
{
    struct Case {
        std::string_view json;
        std::optional<std::string_view> written; // none: refused
    };
    // Numbers must fit exactly: revision goes up to 18446744073709551615, while updated is signed,
    // so 9223372036854775808 is one too many. 1.0 is refused although its value is whole. An array
    // needs exactly three entries, null included; an object may leave updated out and may carry
    // unknown keys.
    Case const cases[] = {
        { R"({"revision":4,"bytes":2048,"updated":17})", R"({"revision":4,"bytes":2048,"updated":17})" },
        { R"({"bytes":2048,"revision":4})", R"({"revision":4,"bytes":2048,"updated":null})" },
        { R"({"revision":0,"bytes":0,"updated":null,"extra":[1]})", R"({"revision":0,"bytes":0,"updated":null})" },
        { R"({"revision":18446744073709551615,"bytes":1,"updated":-9223372036854775808})",
            R"({"revision":18446744073709551615,"bytes":1,"updated":-9223372036854775808})" },
        { "[4,2048,null]", R"({"revision":4,"bytes":2048,"updated":null})" },
        { "[4,2048]", std::nullopt },
        { "[4,2048,1,2]", std::nullopt },
        { R"({"revision":4})", std::nullopt },
        { R"({"revision":"4","bytes":1})", std::nullopt },
        { R"({"revision":-1,"bytes":1})", std::nullopt },
        { R"({"revision":1.0,"bytes":1})", std::nullopt },
        { R"({"revision":1,"bytes":1,"updated":9223372036854775808})", std::nullopt },
        { R"({"revision":1,"revision":2,"bytes":1})", std::nullopt },
        { "\"remote\"", std::nullopt },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        // Parsing succeeds for every case, even the one with revision twice, so each refusal is
        // made by parse_remote.
        auto value = core::json::parse_strict(c.json);
        ASSERT_TRUE(value);
        auto remote = cloud::parse_remote(*value);
        ASSERT_EQ(remote.has_value(), c.written.has_value());
        if (remote) {
            EXPECT_EQ(cloud::write_remote(*remote).dump(), *c.written);
        }
    }
}

} // namespace
