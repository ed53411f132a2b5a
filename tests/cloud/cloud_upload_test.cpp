/*
 * Drives cloud::cloud_upload against the fixture's service, which keeps a stored copy per account
 * and logs the requests it gets. The tests check three things together: the value or error the
 * caller gets, the requests that were logged, and the copy stored afterwards. Tests that expect a
 * request or a refusal past sign-in call sign_in() first, and those that inspect the log clear it
 * just before the upload, so that earlier traffic isn't counted. The last test starts from a load
 * that failed part way, because an upload has to deal with such a leftover before it reads the
 * setup.
 */
#include "cloud/account_status.h"
#include "cloud/cloud_upload.h"
#include "cloud/session_file.h"
#include "cloud/sync_lock.h"
#include "core/records.h"

#include "cloud/cloud_load.h"

#include "cloud_fixture.h"
#include "setup_fixture.h"
#include "support/child_process.h"
#include "support/raw_zip.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <future>
#include <optional>
#include <string>
#include <vector>

namespace {

using test::Scripted;

class CloudUpload : public test::CloudTest {
protected:
    // Gives the "remote" part of the status as JSON text. A failed status becomes an empty string,
    // which matches no expected JSON, so the comparison in the caller fails instead of the helper.
    std::string remote_shown()
    {
        auto status = cloud::cloud_status(context);
        return status ? (*status)["remote"].dump() : std::string();
    }
};

TEST_F(CloudUpload, ReplacesTheStoredCopyOfTheRevisionItWasBasedOn)
{
    auto const token = sign_in();
    core::Settings settings;
    settings.accent = "#ABCDEF";
    ASSERT_TRUE(core::save_settings(settings));
    EXPECT_EQ(remote_shown(), R"({"revision":0,"bytes":0,"updated":null})") << "no copy yet";
    // The status asked for above goes through the same context, so the log is emptied to make the
    // count of one below stand for the upload alone.
    service.clear_requests();

    auto const first = cloud::cloud_upload(context, 0);
    ASSERT_TRUE(first) << first.error();
    auto const stored = service.stored("acc-1");
    EXPECT_EQ(stored.revision, 1u);
    // The expected text is built from what the service stored, so "bytes" must equal the archive's
    // real length. Comparing the dumped text also pins the key order: revision, bytes, updated.
    EXPECT_EQ(first->dump(), R"({"revision":1,"bytes":)" + std::to_string(stored.archive.size())
            + R"(,"updated":)" + std::to_string(*stored.updated) + "}");
    auto const archive = test::parse_raw_zip(stored.archive);
    ASSERT_TRUE(archive);
    ASSERT_EQ(archive->entries.size(), 1u);
    EXPECT_NE(archive->entries[0].data.find("\"accent\":\"#ABCDEF\""), std::string::npos);

    auto const log = service.requests();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].method, "PUT");
    EXPECT_EQ(log[0].path, "/sync/archive");
    EXPECT_EQ(log[0].header("Authorization"), "Bearer " + token);
    EXPECT_EQ(log[0].header("X-Base-Revision"), "0");
    EXPECT_EQ(log[0].header("Content-Type"), "application/zip");
    EXPECT_EQ(log[0].body, stored.archive);

    EXPECT_EQ(remote_shown(), first->dump());
    // Base 1 is the revision the first upload returned, so it matches the stored copy and the
    // revision moves on to 2.
    auto const second = cloud::cloud_upload(context, 1);
    ASSERT_TRUE(second) << second.error();
    EXPECT_EQ((*second)["revision"], 2);
}

TEST_F(CloudUpload, AStaleRevisionIsRefusedWithTheServicesWords)
{
    sign_in();
    service.set_stored("acc-1", { 5, "PK-old", 1'700'000'000 });
    // The stored revision is 5: base 4 is behind it and the largest 64-bit value is ahead of it,
    // and both are refused. The large one also shows that the header carries the full unsigned
    // number, neither rounded nor made negative.
    for (std::uint64_t base : { std::uint64_t { 4 }, std::uint64_t { 18'446'744'073'709'551'615u } }) {
        SCOPED_TRACE(base);
        service.clear_requests();
        EXPECT_EQ(cloud::cloud_upload(context, base),
            std::unexpected(std::string("Your cloud copy changed on another PC. Refresh and try again.")));
        auto const log = service.requests();
        ASSERT_EQ(log.size(), 1u);
        EXPECT_EQ(log[0].header("X-Base-Revision"), std::to_string(base));
    }
    EXPECT_EQ(service.stored("acc-1").archive, "PK-old");
}

TEST_F(CloudUpload, ReadsTheReplyAsAStoredCopyOrRefusesIt)
{
    sign_in();
    struct Case {
        std::string name;
        Scripted reply;
        std::expected<std::string, std::string> result;
    };
    std::string const unexpected = "Unexpected cloud response.";
    // An array is read by position, so [4,2048,null] gives revision 4 and bytes 2048. An object
    // may leave out "updated", which then reads as null, but an array of two is refused.
    Case const cases[] = {
        { "array of three", Scripted::reply(200, "[4,2048,null]"), R"({"revision":4,"bytes":2048,"updated":null})" },
        { "without updated", Scripted::reply(200, R"({"bytes":9,"revision":3})"), R"({"revision":3,"bytes":9,"updated":null})" },
        { "array of two", Scripted::reply(200, "[4,2048]"), std::unexpected(unexpected) },
        { "revision as text", Scripted::reply(200, R"({"revision":"4","bytes":1})"), std::unexpected(unexpected) },
        { "not JSON", Scripted::reply(200, "stored", "text/plain"),
            std::unexpected(std::string("The service sent an unexpected response.")) },
        { "too large", Scripted::reply(413, R"({"error":"The cloud copy is too large."})"),
            std::unexpected(std::string("The cloud copy is too large.")) },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        service.script("PUT", "/sync/archive", c.reply);
        auto const reply = cloud::cloud_upload(context, 0);
        if (c.result) {
            ASSERT_TRUE(reply) << reply.error();
            EXPECT_EQ(reply->dump(), *c.result);
        } else {
            EXPECT_EQ(reply, std::unexpected(c.result.error()));
        }
    }
}

TEST_F(CloudUpload, SignedOutBuildsNothingAndSendsNothing)
{
    // Were the copy built, it would wait for this lock; so the answer must come without it.
    auto lock = cloud::lock_sync();
    ASSERT_TRUE(lock);
    // Held in an optional so that the lock can be released in the middle of the test.
    std::optional<cloud::SyncGuard> held(std::move(*lock));
    auto upload = std::async(std::launch::async, [this] { return cloud::cloud_upload(context, 0); });
    auto const answered = upload.wait_for(std::chrono::seconds(10));
    // Release the lock before asserting. A future from std::async waits for its thread when
    // destroyed, and this one is destroyed before the guard, so an upload stuck on the lock would
    // hang the test instead of failing it.
    held.reset();
    ASSERT_EQ(answered, std::future_status::ready);
    EXPECT_EQ(upload.get(), std::unexpected(std::string("Sign in first.")));
    EXPECT_TRUE(service.requests().empty());
}

TEST_F(CloudUpload, ACopyOverTheServicesLimitIsRefusedBeforeAnyByteIsSent)
{
    sign_in();
    // Two mod files of noise, each within the file limit, that no deflate can shrink to 25 MB.
    std::uint64_t state = 88172645463325252ull;
    // Two files of 13 MiB make 27,262,976 bytes, above the limit whether a megabyte is counted as
    // 1,000,000 or 1,048,576 bytes. The generator's state runs on from the first file into the
    // second, so their contents differ, yet are the same on each run.
    for (char const* name : { "a.png", "b.png" }) {
        std::string noise(13 * 1024 * 1024, '\0');
        for (std::size_t i = 0; i + 8 <= noise.size(); i += 8) {
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            std::memcpy(noise.data() + i, &state, 8);
        }
        test::write_file(data("mods") / "noise-1" / "files" / "content" / name, noise);
    }
    test::write_file(data("mods") / "noise-1" / "mod.json", R"({"id":"noise-1"})");
    service.clear_requests();
    EXPECT_EQ(cloud::cloud_upload(context, 0), std::unexpected(std::string("Your setup is larger than the 25 MB cloud limit.")));
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(service.stored("acc-1").revision, 0u);
}

// The setup as a load left it when its moves kept failing: most of it in the load's kept change. An
// upload then never sends what is left live (the defaults, no mods) in place of the account's copy:
// on a disk that works again it finishes the load first and sends the whole setup; while the change
// cannot be finished, it is refused, saying where the change is kept, and nothing is sent.
class UploadWhileAChangeWaits : public test::SetupTest { };

TEST_F(UploadWhileAChangeWaits, SendsTheWholeSetupOrNothing)
{
    sign_in();
    write_local_setup();
    // Moves fail from the eighth on, so the load can neither complete nor be rolled back. The
    // checks below confirm that state before the upload is tried.
    failing_from = 8;
    auto const loaded = cloud::load_cloud_copy(test::build_raw_zip(test::good_copy_entries()), steps());
    ASSERT_FALSE(loaded);
    ASSERT_NE(loaded.error().find("couldn't be undone either, so it is kept in "), std::string::npos) << loaded.error();
    EXPECT_FALSE(std::filesystem::exists(data("settings.json")));
    service.clear_requests();

    auto const sent = cloud::cloud_upload(context, 0);
    ASSERT_TRUE(sent) << sent.error();
    auto const archive = test::parse_raw_zip(service.stored("acc-1").archive);
    ASSERT_TRUE(archive);
    std::vector<std::string> names;
    for (auto const& entry : archive->entries)
        names.push_back(entry.name);
    // Only the copied names are sorted. The archive's own entries keep their order, and the accent
    // check below relies on the manifest being the first of them.
    std::ranges::sort(names);
    EXPECT_EQ(names, (std::vector<std::string> { "manifest.json", "mods/font-1/files/content/fonts/Arial.ttf",
                         "mods/font-1/mod.json" }));
    EXPECT_NE(archive->entries[0].data.find(R"("accent":"#1E90FF")"), std::string::npos) << archive->entries[0].data;

    // A change whose list of moves can't be read may hold any of the setup.
    auto const folder = data("change-1-" + std::to_string(test::gone_process_id()));
    // The JSON breaks off inside the array, so the list of moves can't be parsed.
    test::write_file(folder / "journal.json", R"({"moves": [)");
    test::write_file(folder / "taken-1", "the player's settings");
    service.clear_requests();
    // Base 1 matches the stored revision, so a refusal here can't come from a stale revision.
    auto const refused = cloud::cloud_upload(context, 1);
    ASSERT_FALSE(refused);
    EXPECT_NE(refused.error().find("so it is left as it is in " + folder.string()), std::string::npos)
        << refused.error();
    EXPECT_TRUE(refused.error().ends_with(" Until then, Vask can't save your setup to the cloud.")) << refused.error();
    EXPECT_TRUE(service.requests().empty());
    EXPECT_EQ(service.stored("acc-1").revision, 1u);
}

} // namespace
