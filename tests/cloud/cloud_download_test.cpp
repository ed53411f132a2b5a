/*
 * Runs cloud::cloud_download against the fake service and checks three things: the reply, the
 * request that was sent, and what changed on disk and in the running overlay. A successful
 * download needs a saved session and a stored archive for the same account, which sign_in and
 * store provide. The failure tests compare snapshots of the data folder from before and after, so
 * a refused download that left even one file behind would show.
 */
#include "cloud/cloud_client.h"
#include "cloud/load_commands.h"
#include "cloud/session_file.h"
#include "cloud/undo_record.h"
#include "overlay/values.h"

#include "setup_fixture.h"

#include <gtest/gtest.h>

namespace {

class CloudDownload : public test::SetupTest {
protected:
    // Records hotkey registrations and events, so that the tests can see what the command does
    // beyond the files.
    test::RecordingApp app;

    // Takes the token from the service itself, so that the service recognises it when the download
    // sends it back.
    void sign_in()
    {
        test::CloudAccount const account { "user-1", "player@vask.test", true };
        auto token = service.issue_token(account);
        ASSERT_TRUE(cloud::save_session(context, { service.origin(), token, { account.id, account.email, true } }));
    }

    // The account id must be the one used in sign_in, or the service would have no copy for the
    // signed-in user.
    void store(std::string archive) { service.set_stored("user-1", { 3, std::move(archive), 1'700'000'000 }); }

    std::expected<nlohmann::ordered_json, std::string> download()
    {
        return cloud::cloud_download(context, app, steps());
    }
};

TEST_F(CloudDownload, LoadsTheAccountsCopyAndPutsItsOverlayInForce)
{
    write_local_setup();
    sign_in();
    store(test::build_raw_zip(test::good_copy_entries()));
    // Set to off first, so that finding it on afterwards proves that the loaded overlay was put in
    // force.
    overlay::crosshair_enabled = false;

    auto const reply = download();
    ASSERT_TRUE(reply) << reply.error();
    auto const kept = cloud::read_undo_record();
    ASSERT_TRUE(kept);
    // Comparing the dumped text also fixes the order of the keys, backup before warning, which
    // ordered_json keeps as inserted.
    EXPECT_EQ(reply->dump(), nlohmann::ordered_json({ { "backup", kept->string() }, { "warning", nullptr } }).dump());

    auto const requests = service.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].path, "/sync/archive");
    // A missing header becomes an empty string, which fails the check instead of throwing.
    EXPECT_TRUE(requests[0].header("Authorization").value_or("").starts_with("Bearer "));

    EXPECT_EQ(core::load_settings().accent, "#1E90FF");
    EXPECT_TRUE(overlay::crosshair_enabled);
    // The hotkey is registered in its canonical form, not necessarily as the manifest spells it.
    EXPECT_EQ(app.keys.registered, std::vector<std::string> { test::canonical_hotkey("Ctrl+Alt+P") });
    ASSERT_EQ(app.events.size(), 1u);
    EXPECT_EQ(app.events[0].first, "overlay-config");
    // The event must carry the same overlay that a fresh read from disk gives.
    EXPECT_EQ(app.events[0].second, core::serialize_overlay_compact(core::load_overlay()));
}

TEST_F(CloudDownload, FailsWithTheServicesProblemAndChangesNothing)
{
    write_local_setup();
    auto const before = test::snapshot(data_folder());
    // Without a session the download fails before any request goes out, as the empty request list
    // shows.
    EXPECT_EQ(test::failure(download()), cloud::DOWNLOAD_SIGNED_OUT_MESSAGE);
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(test::snapshot(data_folder()), before);

    sign_in();
    // Signing in writes the session to the data folder, so the earlier snapshot no longer fits and
    // a new one is needed for the cases below.
    auto const signed_in = test::snapshot(data_folder());
    struct Case {
        char const* what;
        std::optional<test::Scripted> script; // none: the service's own answer
        std::string message;
    };
    // The first case works because nothing was stored for the account. The size in "over the cap"
    // is 25 MiB plus one byte. An empty message means that any error text will do.
    std::vector<Case> const cases {
        { "no copy yet (404)", std::nullopt, cloud::DOWNLOAD_REFUSED_MESSAGE },
        { "server error", test::Scripted::reply(500, R"({"error":"boom"})"), cloud::DOWNLOAD_REFUSED_MESSAGE },
        { "redirect", test::Scripted::redirect("https://127.0.0.1:1/elsewhere"), cloud::DOWNLOAD_REFUSED_MESSAGE },
        { "over the cap", test::Scripted::sized(200, 26'214'401), cloud::TOO_LARGE_MESSAGE },
        { "broken off", test::Scripted::drop_mid_body(), cloud::INTERRUPTED_MESSAGE },
        { "not a copy", test::Scripted::reply(200, "<html></html>", "text/html"), "" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        // Removes the script of the case before, so that it can't answer this one.
        service.clear_scripts();
        if (c.script)
            service.script("GET", "/sync/archive", *c.script);
        auto const reply = download();
        ASSERT_FALSE(reply);
        if (c.message.empty())
            EXPECT_FALSE(reply.error().empty());
        else
            EXPECT_EQ(reply.error(), c.message);
        EXPECT_EQ(test::snapshot(data_folder()), signed_in);
    }
    // Checked after the loop, so it covers the signed-out attempt and every case.
    EXPECT_TRUE(app.events.empty());
}

TEST_F(CloudDownload, AServiceThatDoesNotAnswerIsUnreachable)
{
    // Nothing listens on port 1 of the loopback address.
    context.built_in_origin = "https://127.0.0.1:1";
    // The session names the same origin as the context. The expected message is "unreachable" and
    // not "signed out", so the session has to be accepted before the connection fails.
    ASSERT_TRUE(cloud::save_session(context, { "https://127.0.0.1:1", "token", { "user-1", "player@vask.test", true } }));
    EXPECT_EQ(test::failure(download()), cloud::DOWNLOAD_UNREACHABLE_MESSAGE);
}

} // namespace
