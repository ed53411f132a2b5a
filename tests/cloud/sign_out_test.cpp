/*
 * Runs cloud_logout against the fixture's service and checks both ends of it: the saved session
 * file here and the token the service holds. The local removal decides the outcome: once the file
 * is gone the user is signed out, even if the revocation then fails and is reported. If the file
 * can't go, no request is sent. A device sign-in under way ends with the logout too.
 */
#include "cloud/device_sign_in.h"
#include "cloud/session_file.h"
#include "cloud/sign_out.h"

#include "cloud_fixture.h"

namespace {

using namespace std::chrono_literals;
using test::Scripted;

using SignOut = test::CloudTest;

TEST_F(SignOut, RemovesTheSignInHereAndRevokesItThere)
{
    auto const token = sign_in();
    auto const reply = cloud::cloud_logout(context);
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());
    EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
    EXPECT_FALSE(cloud::load_session(context));
    EXPECT_FALSE(service.token_valid(token));

    // Exactly one request is expected, so sign_in() must leave none of its own in this log.
    auto const log = service.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "POST");
    EXPECT_EQ(log[0].path, "/logout");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(log[0].header("Content-Type"), "application/json");
    EXPECT_EQ(log[0].body, "{}");

    // Signed out already: nothing to revoke and nothing to say.
    service.clear_requests();
    auto const again = cloud::cloud_logout(context);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->is_null());
    EXPECT_TRUE(service.requests().empty());
}

// Each scripted answer takes the place of the service's own handling of /logout, so the token is
// still valid there afterwards, while the session file must be gone whatever came back.
TEST_F(SignOut, AFailedRevocationStillSignsOutHere)
{
    struct Case {
        std::string name;
        Scripted logout;
    };
    Case const cases[] = {
        { "refused", Scripted::reply(503, R"({"error":"Resting."})") },
        { "token unknown", Scripted::reply(401, R"({"error":"Sign in first."})") },
        { "not JSON", Scripted::reply(200, "bye", "text/plain") },
        { "no answer", Scripted::stall() },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before removed the session file, so every case needs a new sign-in; without
        // one the logout would have nothing to revoke and would succeed.
        auto const token = sign_in();
        service.script("POST", "/logout", c.logout);
        // The stalled case runs until the limit ends it, so it gets 300 ms; the others set 10 s
        // again because the context is shared between rounds.
        context.request_limit = c.logout.kind == Scripted::Kind::StallBeforeHead ? 300ms : 10s;
        EXPECT_EQ(cloud::cloud_logout(context), std::unexpected(std::string(cloud::NOT_REVOKED_MESSAGE)));
        EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
        EXPECT_TRUE(service.token_valid(token));
    }
}

TEST_F(SignOut, DropsADeviceSignInInProgress)
{
    // No session has been saved at this point, only a sign-in begun, and the logout must still
    // succeed and make the later poll fail.
    ASSERT_TRUE(cloud::cloud_begin(context));
    ASSERT_TRUE(cloud::cloud_logout(context));
    EXPECT_EQ(cloud::cloud_poll(context), std::unexpected(std::string("Start sign-in again.")));
}

TEST_F(SignOut, ASignInThatCannotBeRemovedIsReportedAndNotRevoked)
{
    // A folder in the file's place cannot be deleted as a file.
    std::filesystem::create_directories(data("cloud-session.bin") / "held");
    EXPECT_EQ(cloud::cloud_logout(context), std::unexpected(std::string("Vask couldn't remove the saved sign-in. Close other Vask copies and try again.")));
    EXPECT_TRUE(std::filesystem::exists(data("cloud-session.bin")));
    EXPECT_TRUE(service.requests().empty());
}

} // namespace
