#include "update/update_commands.h"

#include "support/env_guard.h"
#include "support/fake_update_installer.h"
#include "support/fake_update_service.h"
#include "support/loopback_server.h"
#include "support/temp_dir.h"
#include "update_fixtures.h"

#include "platform/process_start.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <future>
#include <mutex>
#include <thread>

namespace {

using update_test::fixture;

constexpr char const* PLATFORM = "linux-x86_64";
constexpr char const* CHANGED = "The available update changed. Check again before installing.";

// Stands in for the running program: it notes what the commands tell it and lets the test go on.
struct RecordingApp : shell::AppHandle {
    // The version the feed is compared with; the tests choose theirs as higher, lower or equal to
    // it.
    std::string running = "0.2.0";
    // An install may run on another thread, as in OnlyOneInstallRunsAtATime, so the records are
    // written under this lock.
    mutable std::mutex mutex;
    std::vector<std::string> progress; // payloads of "update-progress"
    std::vector<std::string> other_events;
    // Empty until exit() is called, so a test reads an empty value as "the program goes on
    // running".
    std::optional<int> exit_code;
    // Set by the finish_file_work callback of context(), and true only if that callback ran while
    // no exit code was there yet.
    bool file_work_finished_before_exit = false;

    std::string version() const override { return running; }
    void emit(std::string_view event, std::string payload) override
    {
        std::lock_guard lock(mutex);
        (event == "update-progress" ? progress : other_events).push_back(std::move(payload));
    }
    // Returns to its caller, unlike a real exit. This lets update_install come back with a reply
    // that the test can check.
    void exit(int code) override
    {
        std::lock_guard lock(mutex);
        exit_code = code;
    }
};

// Holds the service, the installer and the program for one test; GoogleTest makes a new object for
// each.
class UpdateCommands : public ::testing::Test {
protected:
    // A successful install leaves the flag set, because the program is about to end. Here the
    // process lives on, and without this reset the next test's install would be refused as already
    // running.
    void SetUp() override { update::UPDATE_BUSY.store(false); }
    void TearDown() override { update::UPDATE_BUSY.store(false); }

    // Builds a complete, working context. Tests that need a broken one change the copy they get.
    // The context refers to members of the fixture, so it must not outlive the test.
    update::UpdateContext context()
    {
        update::UpdateContext context;
        context.updater.settings.endpoints = { service.origin() + "/updates/latest.json" };
        context.updater.settings.pubkey = update_test::test_public_key();
        // The service's certificate is signed by its own key, so the client accepts it only when
        // it is named here as the authority.
        context.updater.ca_file = service.certificate();
        context.updater.platform_key = PLATFORM;
        // Reads the member at the time of the call, so a test may change it after the context was
        // made.
        context.roblox_running = [this] { return roblox_running; };
        context.installer = &installer;
        // Takes the same lock as exit() and looks whether an exit code was already recorded. If
        // the program were told to exit first, the flag would stay false.
        context.finish_file_work = [this] {
            std::lock_guard lock(app.mutex);
            app.file_work_finished_before_exit = !app.exit_code;
        };
        return context;
    }

    // Offers `version` with the stand-in installer (or `package`) at "/packages/<name>" and the
    // signature fixture `signature`.
    void offer(std::string const& version, std::string const& signature, std::optional<std::string> notes = "Notes",
        std::string const& package = "installer.sh")
    {
        // The same path is used to serve the package and to build the address in the feed. The
        // version and the signature are independent arguments, so a test can offer a pair that
        // does not belong together.
        auto const path = "/packages/" + package;
        service.set_package(path, { fixture(package) });
        service.set_feed(test::FakeUpdateService::feed(version, notes, PLATFORM, service.origin() + path, fixture(signature)));
    }

    // Counts logged requests below "/packages/", redirecting paths included. Zero shows that a
    // command stopped before the download.
    std::size_t package_requests() const
    {
        std::size_t count = 0;
        for (auto const& logged : service.requests())
            count += logged.path.starts_with("/packages/");
        return count;
    }

    // Must stay above the service, which is built from this folder's path: members are made in the
    // order they are declared and destroyed in reverse, so the folder also outlives the service.
    test::TempDir temp;
    test::FakeUpdateService service { temp.path() };
    test::FakeUpdateInstaller installer;
    RecordingApp app;
    bool roblox_running = false;
};

// Any version that differs from the running one is offered, lower ones and pre-releases included.
// There is no test for "newer".
TEST_F(UpdateCommands, CheckOffersEveryOtherVersion)
{
    struct Case {
        std::string version;
        std::string reply;
    };
    std::vector<Case> const cases {
        { "0.3.0", R"({"current":"0.2.0","version":"0.3.0","notes":"Notes"})" },
        // Only the build metadata differs: still another release.
        { "0.2.0+other", R"({"current":"0.2.0","version":"0.2.0+other","notes":"Notes"})" },
        { "0.1.0", R"({"current":"0.2.0","version":"0.1.0","notes":"Notes"})" },
        { "0.2.0-rc.1", R"({"current":"0.2.0","version":"0.2.0-rc.1","notes":"Notes"})" },
        // The running version itself: nothing offered, and its notes are not shown.
        { "0.2.0", R"({"current":"0.2.0","version":null,"notes":null})" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.version);
        // The signature is the one for 0.3.0 whatever the version, and the check still succeeds:
        // it does not look at the signature.
        offer(c.version, "prehashed-0.3.0.minisig");
        auto reply = update::update_check(app, context());
        ASSERT_TRUE(reply) << reply.error();
        // Compared as text, so the order of the fields is part of what is checked.
        EXPECT_EQ(reply->dump(), c.reply);
    }
    // A release without notes is still offered; only its notes become null.
    offer("0.3.0", "prehashed-0.3.0.minisig", std::nullopt);
    EXPECT_EQ(update::update_check(app, context())->dump(), R"({"current":"0.2.0","version":"0.3.0","notes":null})");

    // The feed is asked with the updater's own headers; no package is fetched by a check.
    auto const requests = service.requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.front().path, "/updates/latest.json");
    EXPECT_EQ(requests.front().accept, "application/json");
    // The number is the running version, not the one on offer.
    EXPECT_EQ(requests.front().user_agent, "Vask-Updater/0.2.0");
    EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdateCommands, CheckWithNoReleaseForThisPlatformOffersNothing)
{
    // To the caller this looks the same as being up to date: the version and notes meant for the
    // other platform are not passed on.
    service.set_feed(test::FakeUpdateService::feed("0.3.0", "Notes", "windows-x86_64", "https://x/p", "sig"));
    auto reply = update::update_check(app, context());
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_EQ(reply->dump(), R"({"current":"0.2.0","version":null,"notes":null})");
}

TEST_F(UpdateCommands, CheckFailuresReadTheSameToTheUser)
{
    // A bad status, an unreadable feed, one that is too long, a dead address and an unknown
    // certificate all end in this one text.
    std::string const message = "Couldn't check for updates. You can keep using this version and try again later.";
    service.set_feed("{}", 404);
    EXPECT_EQ(update::update_check(app, context()).error(), message);
    service.set_feed(R"({"version":"0.3.0","version":"0.3.1"})");
    EXPECT_EQ(update::update_check(app, context()).error(), message);
    // One byte above the limit on the feed's length.
    service.set_feed(std::string(update::FEED_BODY_CAP + 1, ' '));
    EXPECT_EQ(update::update_check(app, context()).error(), message);

    // A feed that cannot be reached: nothing listens on the port any more.
    auto unreachable = context();
    {
        // Both objects end with this block. Only the address, copied into the settings, is left
        // over.
        test::TempDir other;
        test::FakeUpdateService gone(other.path());
        unreachable.updater.settings.endpoints = { gone.origin() + "/updates/latest.json" };
    }
    EXPECT_EQ(update::update_check(app, unreachable).error(), message);

    // A certificate nobody vouches for is no feed either.
    auto untrusted = context();
    // Without the file, the service's certificate has no authority behind it.
    untrusted.updater.ca_file.clear();
    // Puts a good feed back in place of the oversized one, so that only the certificate can make
    // this check fail.
    offer("0.3.0", "prehashed-0.3.0.minisig");
    EXPECT_EQ(update::update_check(app, untrusted).error(), message);
}

TEST_F(UpdateCommands, AnUpdaterThatCannotBeBuiltSaysWhyInBothCommands)
{
    struct Case {
        std::string name;
        // Spoils one setting of an otherwise working context.
        std::function<void(update::UpdateContext&)> change;
        std::string message;
    };
    std::vector<Case> const cases {
        { "no feed", [](auto& c) { c.updater.settings.endpoints.clear(); }, "The updater has no update feed address." },
        { "http feed", [](auto& c) { c.updater.settings.endpoints = { "http://127.0.0.1:9/updates/latest.json" }; },
            "The update feed address http://127.0.0.1:9/updates/latest.json is not an https address." },
        { "bad key", [](auto& c) { c.updater.settings.pubkey = "AAAA"; },
            "The updater's public key is not a minisign public key." },
    };
    // A good release is on offer, so the messages can only come from the settings.
    offer("0.3.0", "prehashed-0.3.0.minisig");
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto changed = context();
        c.change(changed);
        // Both commands pass the reason on unchanged. The check does not replace it by its general
        // text, and the install does not put "Update couldn't be installed" before it.
        EXPECT_EQ(update::update_check(app, changed).error(), c.message);
        EXPECT_EQ(update::update_install(app, changed, "0.3.0").error(), c.message);
        // The failed install must give the flag back, or the next attempt would be refused for the
        // wrong reason.
        EXPECT_FALSE(update::UPDATE_BUSY.load());
    }
    EXPECT_EQ(package_requests(), 0u);
}

TEST_F(UpdateCommands, InstallsALowerVersionWithProgressAndEnds)
{
    // The signature fixture names 0.1.0 too, so the version rule accepts this step down from
    // 0.2.0.
    offer("0.1.0", "prehashed-0.1.0.minisig");
    auto const check = update::update_check(app, context());
    ASSERT_TRUE(check) << check.error();
    ASSERT_EQ((*check)["version"], "0.1.0");

    // The caller passes the version it was shown by the check; the install reads the feed again
    // and compares.
    auto reply = update::update_install(app, context(), "0.1.0");
    ASSERT_TRUE(reply) << reply.error();
    EXPECT_TRUE(reply->is_null());
    ASSERT_EQ(installer.started().size(), 1u);
    // The installer received exactly the bytes that were served.
    EXPECT_EQ(installer.started().front(), fixture("installer.sh"));
    // An empty exit code is not equal to 0, so this also shows that exit() was called.
    EXPECT_EQ(app.exit_code, 0);
    EXPECT_TRUE(app.file_work_finished_before_exit);

    auto const size = std::to_string(fixture("installer.sh").size());
    ASSERT_FALSE(app.progress.empty());
    // The last report has both numbers equal to the package size; a package of 10 bytes would end
    // with {"downloaded":10,"total":10}.
    EXPECT_EQ(app.progress.back(), R"({"downloaded":)" + size + R"(,"total":)" + size + "}");
    auto const requests = service.requests();
    // The package is the last thing requested: nothing is asked of the service after the download.
    EXPECT_EQ(requests.back().path, "/packages/installer.sh");
    EXPECT_EQ(requests.back().accept, "application/octet-stream");
    EXPECT_EQ(requests.back().user_agent, "Vask-Updater/0.2.0");
}

TEST_F(UpdateCommands, ProgressWithoutContentLengthHasNoTotal)
{
    offer("0.3.0", "legacy-0.3.0.minisig");
    auto const bytes = fixture("installer.sh");
    // Comes after offer(), which has already put a package at this path. The false is what leaves
    // the length out of the response.
    service.set_package("/packages/installer.sh", { bytes, 200, false });

    auto reply = update::update_install(app, context(), "0.3.0");
    ASSERT_TRUE(reply) << reply.error();
    // At least two reports, so progress arrives during the download and not just once at its end.
    ASSERT_GE(app.progress.size(), 2u);
    std::size_t previous = 0;
    for (auto const& payload : app.progress) {
        SCOPED_TRACE(payload);
        auto const event = nlohmann::json::parse(payload);
        EXPECT_TRUE(event["total"].is_null());
        // Strictly greater: the count is a running sum, never repeats, and is above zero from the
        // first report on.
        EXPECT_GT(event["downloaded"].get<std::size_t>(), previous);
        previous = event["downloaded"].get<std::size_t>();
    }
    // After the loop this is the last count, which must cover the whole package even though no
    // total was known.
    EXPECT_EQ(previous, bytes.size());
    EXPECT_EQ(installer.started(), std::vector<std::string> { bytes });
}

TEST_F(UpdateCommands, ChangedReleaseIsRefusedAndTheNextAttemptMayFollowAtOnce)
{
    offer("0.3.0", "prehashed-0.3.0.minisig");
    // Stands for the user seeing 0.3.0 before the feed changes.
    ASSERT_TRUE(update::update_check(app, context()));
    offer("0.3.1", "prehashed-0.3.0.minisig"); // the feed moved on

    // The install acts on the version the user agreed to. When the feed now names 0.3.1, it stops
    // instead of taking that one.
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(), CHANGED);
    EXPECT_FALSE(update::UPDATE_BUSY.load());
    // Byte for byte: the same version written otherwise is another release.
    offer("0.3.0", "prehashed-0.3.0.minisig");
    EXPECT_EQ(update::update_install(app, context(), "0.3.0+b").error(), CHANGED);
    EXPECT_EQ(update::update_install(app, context(), " 0.3.0").error(), CHANGED);
    // All three refusals came before any download.
    EXPECT_EQ(package_requests(), 0u);

    // Follows the refusals with no reset between them, so it would fail if one of them had kept
    // the flag.
    auto reply = update::update_install(app, context(), "0.3.0");
    EXPECT_TRUE(reply) << reply.error();
    EXPECT_EQ(installer.started().size(), 1u);
}

TEST_F(UpdateCommands, RefusalsBeforeTheDownloadTouchNothing)
{
    offer("0.2.0", "prehashed-0.3.0.minisig");
    // The version asked for and the one in the feed agree, but it is already running, so there is
    // nothing to install.
    EXPECT_EQ(update::update_install(app, context(), "0.2.0").error(), "No newer update is available.");
    EXPECT_FALSE(update::UPDATE_BUSY.load());

    service.set_feed("{}", 500);
    // The install reports the status itself, where the check would show its general text.
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(),
        "Update feed request failed with status: 500 Internal Server Error");
    EXPECT_FALSE(update::UPDATE_BUSY.load());

    offer("0.3.0", "prehashed-0.3.0.minisig");
    // Seen by the next call through the callback in context().
    roblox_running = true;
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(),
        "Close Roblox before installing an update so session settings can be restored.");
    EXPECT_FALSE(update::UPDATE_BUSY.load());

    // These checks cover the three attempts together: none asked for a package, started an
    // installer, reported progress or ended the program.
    EXPECT_EQ(package_requests(), 0u);
    EXPECT_TRUE(installer.started().empty());
    EXPECT_TRUE(app.progress.empty());
    EXPECT_EQ(app.exit_code, std::nullopt);
}

TEST_F(UpdateCommands, PackageOverPlainHttpIsNeverRequested)
{
    // Another scheme, and an address without any scheme, are refused like plain http.
    for (std::string const url : { "http://127.0.0.1:1/packages/installer.sh", "ftp://127.0.0.1/p", "installer.sh" }) {
        SCOPED_TRACE(url);
        service.set_package("/packages/installer.sh", { fixture("installer.sh") });
        // Built by hand because offer() always points the feed at the service's own https address.
        service.set_feed(test::FakeUpdateService::feed(
            "0.3.0", "Notes", PLATFORM, url, fixture("prehashed-0.3.0.minisig")));
        // The message has no "Update couldn't be installed" before it: the address is refused
        // before the download begins.
        EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(), "Refusing an update download without HTTPS.");
        EXPECT_FALSE(update::UPDATE_BUSY.load());
    }
    // The plain-http address of the same fake: its log shows that nothing asked for the package.
    auto const http_url = "http" + service.origin().substr(5) + "/packages/installer.sh";
    service.set_feed(test::FakeUpdateService::feed("0.3.0", "Notes", PLATFORM, http_url, fixture("prehashed-0.3.0.minisig")));
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(), "Refusing an update download without HTTPS.");
    EXPECT_EQ(package_requests(), 0u);
    EXPECT_TRUE(installer.started().empty());
}

TEST_F(UpdateCommands, PackageRedirectsAreFollowedOnlyToHttps)
{
    // Serves the genuine package over plain http. Its signature would verify, so only the rule
    // about redirects can stop this install.
    test::LoopbackServer plain;
    // Atomic because the handler runs on the server's thread while the test reads the count.
    std::atomic<int> plain_requests = 0;
    plain.server().Get("/.*", [&](auto const&, auto& response) {
        ++plain_requests;
        response.set_content(fixture("installer.sh"), "application/octet-stream");
    });
    plain.start();

    offer("0.3.0", "prehashed-0.3.0.minisig", "Notes", "installer.sh");
    auto const signature = fixture("prehashed-0.3.0.minisig");
    // The feed's address is https and passes the first rule; the plain address appears only in the
    // redirect.
    service.set_package("/packages/moved", { "", 302, true, plain.origin() + "/installer.sh" });
    service.set_feed(test::FakeUpdateService::feed("0.3.0", "Notes", PLATFORM, service.origin() + "/packages/moved", signature));
    auto refused = update::update_install(app, context(), "0.3.0");
    ASSERT_FALSE(refused);
    // Only the beginning is compared, as the rest depends on how the transfer reports the failure.
    EXPECT_TRUE(refused.error().starts_with("Update couldn't be installed: The update download failed: ")) << refused.error();
    // The redirect was refused before a request went out, not after the answer came back.
    EXPECT_EQ(plain_requests.load(), 0);
    EXPECT_TRUE(installer.started().empty());

    // The same path now leads to the package that offer() placed on the https service.
    service.set_package("/packages/moved", { "", 302, true, service.origin() + "/packages/installer.sh" });
    auto followed = update::update_install(app, context(), "0.3.0");
    ASSERT_TRUE(followed) << followed.error();
    // Exactly one start in the whole test, so the refused attempt added none.
    EXPECT_EQ(installer.started(), std::vector<std::string> { fixture("installer.sh") });
}

TEST_F(UpdateCommands, DownloadStatusOutside2xxIsTheInstallMessage)
{
    offer("0.3.0", "prehashed-0.3.0.minisig");
    // Replaces the good package from offer(), so the feed is fine and only the download fails.
    service.set_package("/packages/installer.sh", { "", 404 });
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(),
        "Update couldn't be installed: Download request failed with status: 404 Not Found");
    EXPECT_FALSE(update::UPDATE_BUSY.load());
    EXPECT_TRUE(installer.started().empty());
    EXPECT_EQ(app.exit_code, std::nullopt);
}

// Each row downloads in full and is refused afterwards, either by the signature or by the version
// it was signed for.
TEST_F(UpdateCommands, PackageThatFailsVerificationIsNeverStarted)
{
    struct Case {
        std::string package;
        std::string signature;
        std::string message;
    };
    std::vector<Case> const cases {
        { "installer-flipped.sh", "prehashed-0.3.0.minisig", "The update signature does not match the downloaded package." },
        { "installer.sh", "other-key-0.3.0.minisig", "The update was signed with a key that this version does not trust." },
        { "installer.sh", "edited-comment.minisig", "The trusted comment of the update signature was altered." },
        { "installer.sh", "unknown-algorithm.minisig", "The update signature uses an algorithm this version does not know." },
        { "installer.sh", "no-version.minisig",
            "The update signature does not specify the version it was signed for, which `requireSignedVersion` "
            "requires. Re-sign and re-publish this release, or disable `requireSignedVersion`." },
        { "installer.sh", "version-0.4.0.minisig",
            "The update was signed for version 0.4.0 but the update endpoint announced version 0.3.0. The endpoint "
            "response may have been tampered with to force installing a different release." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.package + " with " + c.signature);
        offer("0.3.0", c.signature, "Notes", c.package);
        // The reasons are those of the signature functions, with the install's own beginning
        // added.
        EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(), "Update couldn't be installed: " + c.message);
        EXPECT_FALSE(update::UPDATE_BUSY.load());
    }
    // A signature field that is not Base64 at all.
    service.set_feed(R"({"version":"0.3.0","platforms":{"linux-x86_64":{"url":")" + service.origin()
        + R"(/packages/installer.sh","signature":"%%%"}}})");
    // A signature that cannot even be decoded gets the same message as a file of the wrong shape.
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(),
        "Update couldn't be installed: The update signature is not a minisign signature.");
    // Checked once at the end, since a start in any of the attempts above would still be in the
    // list.
    EXPECT_TRUE(installer.started().empty());
    EXPECT_EQ(app.exit_code, std::nullopt);
}

TEST_F(UpdateCommands, InstallerThatCannotStartLeavesTheProgramRunning)
{
    offer("0.3.0", "prehashed-0.3.0.minisig");
    installer.refusal = "The installer could not be started: Permission denied";
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(),
        "Update couldn't be installed: The installer could not be started: Permission denied");
    // The flag is kept only when the installer has started. Here it is given back so that the user
    // can try again.
    EXPECT_FALSE(update::UPDATE_BUSY.load());
    EXPECT_EQ(app.exit_code, std::nullopt);
}

TEST_F(UpdateCommands, OnlyOneInstallRunsAtATime)
{
    offer("0.3.0", "prehashed-0.3.0.minisig");
    // Package responses wait until release_packages(), which keeps the first install in the middle
    // of its download.
    service.hold_packages();
    auto first = std::async(std::launch::async, [&] { return update::update_install(app, context(), "0.3.0"); });
    // Once the package request has arrived, the first install has taken the flag. Calling the
    // second one earlier would leave it to chance which of them is refused.
    ASSERT_TRUE(service.wait_for_package_requests(1));

    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(), "An update is already being installed.");
    // Checking goes on during an install.
    EXPECT_TRUE(update::update_check(app, context()));

    service.release_packages();
    auto result = first.get();
    EXPECT_TRUE(result) << result.error();
    EXPECT_EQ(installer.started().size(), 1u);
    // The refused attempt did not download anything.
    EXPECT_EQ(package_requests(), 1u);
    // The program is ending: the flag stays with the attempt that started the installer.
    EXPECT_EQ(update::update_install(app, context(), "0.3.0").error(), "An update is already being installed.");
}

// The real installer start, in a child process that ends as the program would: the stand-in
// installer runs from a folder of its own with the passive argument, and the child exits with 0.
struct EndingApp final : RecordingApp {
    // Ends the child at once, so update_install does not return after a successful start. _Exit
    // runs no destructors or exit handlers, which spares the child from shutting down the service
    // and its threads.
    void exit(int code) override
    {
        // _Exit need not write out buffered output, so that is done first.
        std::fflush(nullptr);
        std::_Exit(code);
    }
};

TEST(UpdateInstallInAChild, StartsThePackageFromAPrivateFolderAndExitsZero)
{
    test::TempDir temp;
    auto const record = temp / "installer-record";
    test::EnvGuard env;
    env.set("VASK_TEST_INSTALLER_RECORD", record.string());
    auto const installers = temp / "installers";
    std::filesystem::create_directories(installers);

    // The statement runs in a child process, and only an exit with code 0 passes. If
    // update_install returns instead, the block prints its result and ends without exiting, which
    // GoogleTest counts as a failure.
    EXPECT_EXIT(
        {
            // The feed is served from the child itself: a child forked while other threads run
            // may inherit their locks (the allocator's among them) held, and hang on its first
            // allocation.
            test::FakeUpdateService service { temp.path() };
            std::string const path = "/packages/installer.sh";
            service.set_package(path, { fixture("installer.sh") });
            service.set_feed(test::FakeUpdateService::feed(
                "0.3.0", "Notes", PLATFORM, service.origin() + path, fixture("prehashed-0.3.0.minisig")));
            update::UpdateContext context;
            context.updater.settings.endpoints = { service.origin() + "/updates/latest.json" };
            context.updater.settings.pubkey = update_test::test_public_key();
            context.updater.ca_file = service.certificate();
            context.updater.platform_key = PLATFORM;
            context.roblox_running = [] { return false; };
            auto real = platform::make_update_installer(platform::system_process_starter(), installers);
            context.installer = real.get();
            EndingApp ending_app;
            auto result = update::update_install(ending_app, context, "0.3.0");
            std::fprintf(stderr, "update_install returned: %s\n", result ? "null" : result.error().c_str());
        },
        ::testing::ExitedWithCode(0), "");

    // The installer is a process of its own and may still be starting when the child has ended, so
    // the record is awaited for up to 30 seconds, looking every 20 milliseconds.
    auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!std::filesystem::exists(record) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_TRUE(std::filesystem::exists(record)) << "the installer did not run";
    std::ifstream lines(record);
    // The record has one line for each: the path the installer was started from, its argument and
    // its folder.
    std::string program, argument, folder;
    std::getline(lines, program);
    std::getline(lines, argument);
    std::getline(lines, folder);
    std::filesystem::path const started(program);
    EXPECT_EQ(argument, "--passive");
    EXPECT_EQ(started.parent_path(), std::filesystem::path(folder));
    // Two levels up from the program: installers, then a folder for this one start, then the file.
    EXPECT_EQ(started.parent_path().parent_path(), installers);
    EXPECT_TRUE(started.parent_path().filename().string().starts_with("vask-update-"));
    // The file is still there after the child ended, and it holds the verified bytes.
    EXPECT_EQ(test::read_file(started), fixture("installer.sh"));
    struct stat file_status {};
    struct stat folder_status {};
    ASSERT_EQ(::stat(started.c_str(), &file_status), 0);
    ASSERT_EQ(::stat(folder.c_str(), &folder_status), 0);
    // The mask drops the file type and keeps the permission bits, the set-id and sticky bits among
    // them. 0700 lets only the owner read, write and run the file; the folder must be equally
    // closed.
    EXPECT_EQ(file_status.st_mode & 07777, 0700u);
    EXPECT_EQ(folder_status.st_mode & 07777, 0700u);
}

} // namespace
