#include "cloud/cloud_config.h"
#include "cloud/session_file.h"

#include "cloud_fixture.h"

#include "core/state_files.h"

#include <sys/stat.h>
#include <unistd.h>

namespace {

class SavedSignIn : public test::CloudTest {
protected:
    cloud::Session session() const
    {
        return { service.origin(), std::string(32, 'a') + std::string(32, '7'), { "acc-1", "me@example.test", true } };
    }

    // Writes `plain` sealed with the test's key, as a saved sign-in with that content would be.
    void write_sealed(std::string_view plain)
    {
        auto sealed = context.storage->protect(plain);
        ASSERT_TRUE(sealed) << sealed.error();
        test::write_file(data("cloud-session.bin"), *sealed);
    }

    // Temporary siblings of the saved sign-in in the data folder.
    std::vector<std::string> temporaries() const
    {
        std::vector<std::string> names;
        for (auto const& entry : std::filesystem::directory_iterator(data(""))) {
            auto const name = entry.path().filename().string();
            if (name.starts_with("cloud-session.") && name.ends_with(".tmp"))
                names.push_back(name);
        }
        return names;
    }
};

TEST_F(SavedSignIn, RoundTripKeepsTheTokenSealed)
{
    ASSERT_TRUE(cloud::save_session(context, session()));
    auto loaded = cloud::load_session(context);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(*loaded, session());

    auto const bytes = test::read_file(data("cloud-session.bin"));
    EXPECT_EQ(bytes.find(session().token), std::string::npos);
    EXPECT_EQ(bytes.find("me@example.test"), std::string::npos);
    EXPECT_TRUE(temporaries().empty());
    struct stat info {};
    ASSERT_EQ(::stat(data("cloud-session.bin").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
}

TEST_F(SavedSignIn, PlainFormHasItsFixedKeyOrder)
{
    EXPECT_EQ(cloud::session_plain_text({ "https://v.example", "0f", { "i", "e@x", false } }),
        R"({"endpoint":"https://v.example","token":"0f","user":{"id":"i","email":"e@x","verified":false}})");
}

TEST_F(SavedSignIn, AnythingThatDoesNotReadIsSignedOut)
{
    std::string const origin = service.origin();
    struct Case {
        std::string name;
        std::optional<std::string> plain; // none: no file at all
        bool signed_in;
    };
    Case const cases[] = {
        { "no file", std::nullopt, false },
        { "as saved", cloud::session_plain_text(session()), true },
        { "array form", R"([")" + origin + R"(","t",["i","e",true]])", true },
        { "array form with user object", R"([")" + origin + R"(","t",{"id":"i","email":"e","verified":true}])", true },
        { "extra keys", R"({"endpoint":")" + origin + R"(","token":"t","x":1,"user":{"id":"i","email":"e","verified":true,"y":2}})", true },
        { "user without verified", R"({"endpoint":")" + origin + R"(","token":"t","user":{"id":"i","email":"e"}})", false },
        { "no token", R"({"endpoint":")" + origin + R"(","user":{"id":"i","email":"e","verified":true}})", false },
        { "repeated token", R"({"endpoint":")" + origin + R"(","token":"t","token":"u","user":{"id":"i","email":"e","verified":true}})", false },
        { "verified as text", R"({"endpoint":")" + origin + R"(","token":"t","user":{"id":"i","email":"e","verified":"yes"}})", false },
        { "short array", R"([")" + origin + R"(","t"])", false },
        { "other origin", R"({"endpoint":"https://other.example","token":"t","user":{"id":"i","email":"e","verified":true}})", false },
        { "origin with slash", R"({"endpoint":")" + origin + R"(/","token":"t","user":{"id":"i","email":"e","verified":true}})", false },
        { "not JSON", "endpoint=x", false },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(data("cloud-session.bin"));
        if (c.plain)
            write_sealed(*c.plain);
        EXPECT_EQ(cloud::load_session(context).has_value(), c.signed_in);
    }
}

TEST_F(SavedSignIn, ForeignOrDamagedFileIsSignedOut)
{
    ASSERT_TRUE(cloud::save_session(context, session()));
    auto const sealed = test::read_file(data("cloud-session.bin"));

    // The same file under another user's key.
    auto const own_storage = context.storage;
    context.storage = platform::key_file_protected_storage(folder() / "other-user" / "key");
    ASSERT_TRUE(context.storage->protect("makes the other user's key"));
    EXPECT_FALSE(cloud::load_session(context));
    context.storage = own_storage;

    auto damaged = sealed;
    damaged[damaged.size() / 2] ^= 0x01;
    for (auto const& bytes : { damaged, sealed.substr(0, sealed.size() - 1), std::string(), std::string("plain") }) {
        test::write_file(data("cloud-session.bin"), bytes);
        EXPECT_FALSE(cloud::load_session(context));
    }
    test::write_file(data("cloud-session.bin"), sealed);
    EXPECT_TRUE(cloud::load_session(context));
}

TEST_F(SavedSignIn, BelongsToTheOriginInForce)
{
    ASSERT_TRUE(cloud::save_session(context, session()));
    ASSERT_TRUE(cloud::save_cloud_config("https://other.example"));
    EXPECT_FALSE(cloud::load_session(context));
    EXPECT_TRUE(std::filesystem::exists(data("cloud-session.bin")));
    ASSERT_TRUE(cloud::save_cloud_config(service.origin()));
    EXPECT_TRUE(cloud::load_session(context));
}

TEST_F(SavedSignIn, FailedSaveKeepsThePreviousSignIn)
{
    ASSERT_TRUE(cloud::save_session(context, session()));
    auto const first = test::read_file(data("cloud-session.bin"));

    // The protection fails: nothing is written.
    auto const own_storage = context.storage;
    context.storage = platform::key_file_protected_storage("relative/key");
    auto other = session();
    other.token = std::string(64, 'b');
    auto unprotected = cloud::save_session(context, other);
    ASSERT_FALSE(unprotected);
    EXPECT_EQ(unprotected.error(), "Vask couldn't keep the saved sign-in protected: there is no folder for the user's key.");
    EXPECT_TRUE(temporaries().empty());
    context.storage = own_storage;

    // The move fails: the saved sign-in is untouched, and its temporary file does not stay.
    std::filesystem::rename(data("cloud-session.bin"), data("kept.bin"));
    std::filesystem::create_directories(data("cloud-session.bin") / "occupied");
    auto unmoved = cloud::save_session(context, other);
    ASSERT_FALSE(unmoved);
    EXPECT_EQ(unmoved.error(), "Is a directory (os error 21)");
    EXPECT_TRUE(temporaries().empty());
    std::filesystem::remove_all(data("cloud-session.bin"));
    std::filesystem::rename(data("kept.bin"), data("cloud-session.bin"));
    EXPECT_EQ(test::read_file(data("cloud-session.bin")), first);

    ASSERT_TRUE(cloud::save_session(context, other));
    EXPECT_TRUE(temporaries().empty());
    EXPECT_EQ(cloud::load_session(context), other);
}

TEST_F(SavedSignIn, TemporaryFileIsNeverFollowedThroughALink)
{
    // A link and a second name of a file elsewhere, under the names the next temporaries would
    // take (and under the fixed name earlier versions used): both are passed over.
    auto const outside = folder() / "outside.txt";
    auto const other = folder() / "other.txt";
    test::write_file(outside, "keep me");
    test::write_file(other, "keep me too");
    std::filesystem::create_directories(data(""));
    std::filesystem::create_symlink(outside, data("cloud-session.tmp"));
    auto const next = core::TEMP_FILE_SEQ.load();
    for (std::uint64_t n = next; n < next + 3; ++n) {
        auto const name = "cloud-session." + std::to_string(::getpid()) + "-" + std::to_string(n) + ".tmp";
        if (n % 2 == 0)
            std::filesystem::create_symlink(outside, data(name));
        else
            std::filesystem::create_hard_link(other, data(name));
    }
    ASSERT_TRUE(cloud::save_session(context, session()));
    EXPECT_EQ(cloud::load_session(context), session());
    EXPECT_EQ(test::read_file(outside), "keep me");
    EXPECT_EQ(test::read_file(other), "keep me too");
}

} // namespace
