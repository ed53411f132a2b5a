/*
 * Checks the small pieces of state behind a cloud sign-in: the configured endpoint in cloud.json,
 * the saved session file, and the in-memory slot for a sign-in that is under way. The file tests
 * write raw bytes into a temporary data folder and look at what the functions return or leave
 * there. The slot is shared by the whole process and reached through a lock object, so its tests
 * depend on when each lock object is destroyed.
 */
#include "cloud/cloud_config.h"
#include "cloud/pending_sign_in.h"
#include "cloud/session_file.h"

#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

class CloudFiles : public ::testing::Test {
protected:
    // The temporary folder itself serves as APPDATA, so the data folder is "Vask" directly below
    // it.
    CloudFiles() { m_env.set("APPDATA", m_folder.path().string()); }

    std::filesystem::path data(std::string_view name) const { return m_folder.path() / "Vask" / std::string(name); }

private:
    test::TempDir m_folder;
    test::EnvGuard m_env;
};

TEST_F(CloudFiles, LoadCloudConfigFallsBackToTheBuiltInOrigin)
{
    struct Case {
        // No value means that the file doesn't exist, which is a different case from an existing
        // file with no content.
        std::optional<std::string_view> file;
        std::string origin;
    };
    // A stored endpoint is used as it stands, even if it is no address. An array holding just one
    // string is read as the endpoint too, and unknown keys are ignored. An empty endpoint, a wrong
    // type, a repeated key, a second array element, text after the object or a byte order mark
    // makes the whole file count as absent.
    Case const cases[] = {
        { std::nullopt, "https://built.in" },
        { R"({"endpoint":"https://mine.example"})", "https://mine.example" },
        { "{\n  \"endpoint\": \"https://mine.example\"\n}", "https://mine.example" },
        { R"({"endpoint":"https://mine.example/"})", "https://mine.example/" }, // returned as stored
        { R"({"endpoint":"not checked again"})", "not checked again" },
        { R"({"endpoint":"https://mine.example","other":[1]})", "https://mine.example" },
        { R"(["https://mine.example"])", "https://mine.example" },
        { R"({"endpoint":""})", "https://built.in" },
        { R"({})", "https://built.in" },
        { R"([])", "https://built.in" },
        { R"(["https://mine.example",1])", "https://built.in" },
        { R"({"endpoint":"https://a.example","endpoint":"https://b.example"})", "https://built.in" },
        { R"({"endpoint":5})", "https://built.in" },
        { R"({"endpoint":null})", "https://built.in" },
        { R"({"endpoint":"https://mine.example"} x)", "https://built.in" },
        { "\xEF\xBB\xBF{\"endpoint\":\"https://mine.example\"}", "https://built.in" },
        { "not json", "https://built.in" },
        { "", "https://built.in" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file.value_or("(no file)"));
        // Clears the file of the case before. Removing a file that isn't there is no error, so the
        // first case passes through here as well.
        std::filesystem::remove(data("cloud.json"));
        if (c.file)
            test::write_file(data("cloud.json"), *c.file);
        EXPECT_EQ(cloud::load_cloud_config("https://built.in//"), c.origin);
    }
}

TEST_F(CloudFiles, CloudConfigIsWrittenIndentedWithoutFinalLineBreak)
{
    EXPECT_EQ(cloud::serialize_cloud_config("https://vask.example:8443"),
        "{\n  \"endpoint\": \"https://vask.example:8443\"\n}");
    // Nothing has created the data folder at this point, so saving has to create it.
    ASSERT_TRUE(cloud::save_cloud_config("https://vask.example"));
    EXPECT_EQ(test::read_file(data("cloud.json")), "{\n  \"endpoint\": \"https://vask.example\"\n}");
    EXPECT_EQ(cloud::load_cloud_config("https://built.in"), "https://vask.example");
    // Only the target is left: the temporary sibling was moved over it.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(data("")), std::filesystem::directory_iterator()), 1);
}

TEST_F(CloudFiles, RemoveSessionDeletesTheSavedSignIn)
{
    // The content is no valid session. Removal must work without being able to read it.
    test::write_file(data("cloud-session.bin"), "protected bytes");
    EXPECT_TRUE(cloud::remove_session());
    EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
    // Nothing to remove is no failure.
    EXPECT_TRUE(cloud::remove_session());
}

TEST_F(CloudFiles, RemoveSessionThatFailsGivesItsMessage)
{
    // A folder under the file's name makes the removal fail without relying on permissions, which
    // root would ignore.
    std::filesystem::create_directories(data("cloud-session.bin"));
    auto removed = cloud::remove_session();
    ASSERT_FALSE(removed);
    EXPECT_EQ(removed.error(), "Vask couldn't remove the saved sign-in. Close other Vask copies and try again.");
    // The folder is empty, so a removal that also takes empty folders would have deleted it. This
    // shows that only a file is removed.
    EXPECT_TRUE(std::filesystem::is_directory(data("cloud-session.bin")));
}

class PendingSignInSlot : public ::testing::Test {
protected:
    // The slot outlives the test object. Without this reset, a value or a broken lock would carry
    // over to the next test in the same process.
    ~PendingSignInSlot() override { cloud::reset_pending_sign_in(); }
};

cloud::PendingSignIn const SIGN_IN { "https://vask.example", std::string(64, 'f'), 100 };

TEST_F(PendingSignInSlot, IsEmptyAtStartAndKeepsWhatIsPutIn)
{
    {
        auto lock = cloud::lock_pending_sign_in();
        // The inner block ends the first holder, so the second one below sees what was really
        // stored and not its own change.
        EXPECT_FALSE(lock.broken());
        EXPECT_EQ(lock.slot(), std::nullopt);
        lock.slot() = SIGN_IN;
    }
    auto lock = cloud::lock_pending_sign_in();
    EXPECT_EQ(lock.slot(), SIGN_IN);
}

TEST_F(PendingSignInSlot, CancelEmptiesIt)
{
    // The temporary lock lives until the end of the statement, so it is released before cancel
    // takes the lock itself.
    cloud::lock_pending_sign_in().slot() = SIGN_IN;
    cloud::cancel_pending_sign_in();
    EXPECT_EQ(cloud::lock_pending_sign_in().slot(), std::nullopt);
}

TEST_F(PendingSignInSlot, HolderLeftByAFaultBreaksTheLockForGood)
{
    cloud::lock_pending_sign_in().slot() = SIGN_IN;
    try {
        auto lock = cloud::lock_pending_sign_in();
        // Changes the stored value in place and then throws, leaving the slot as a fault in the
        // middle of an update would.
        lock.slot()->deviceCode = "half changed";
        // The exception leaves the block while the lock is held, so the holder is destroyed during
        // unwinding. That is what marks the lock as broken.
        throw std::runtime_error("fault");
    } catch (std::runtime_error const&) { }
    // Two rounds, because the first holder here is released normally and that must not clear the
    // mark.
    for (int i = 0; i < 2; ++i) {
        auto lock = cloud::lock_pending_sign_in();
        EXPECT_TRUE(lock.broken());
        // A broken lock still gives access to the slot, with the half-made change in it. Callers
        // have to ask broken() before they rely on the value.
        ASSERT_TRUE(lock.slot());
        EXPECT_EQ(lock.slot()->deviceCode, "half changed");
    }
    // Cancelling leaves a broken slot untouched, so the value is still there afterwards.
    cloud::cancel_pending_sign_in();
    EXPECT_TRUE(cloud::lock_pending_sign_in().slot().has_value());
}

TEST_F(PendingSignInSlot, ExceptionCaughtInsideTheHolderDoesNotBreakIt)
{
    {
        auto lock = cloud::lock_pending_sign_in();
        try {
            // Caught while the lock object is still alive. Its destructor then runs at the normal
            // end of the block with no exception in flight, so the lock stays whole.
            throw std::runtime_error("handled");
        } catch (std::runtime_error const&) { }
    }
    EXPECT_FALSE(cloud::lock_pending_sign_in().broken());
}

} // namespace
