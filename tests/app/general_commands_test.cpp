#include "app/command_table.h"
#include "app/general_commands.h"
#include "cloud/pending_sign_in.h"
#include "core/build_config.h"

#include "invoke_support.h"
#include "support/env_guard.h"
#include "support/file_size_limit.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>

namespace {

using test::CommandAnswer;
using test::Answers;
using test::payload;
using test::read_file;
using test::request;
using test::write_file;

// Every command against a fresh data folder, through the real command table.
class GeneralCommands : public ::testing::Test {
protected:
    GeneralCommands() { m_env.set("APPDATA", m_folder.path().string()); }
    ~GeneralCommands() override { cloud::reset_pending_sign_in(); }

    std::filesystem::path data(std::string_view name) const { return m_folder.path() / "Vask" / std::string(name); }

    CommandAnswer call(std::string command, std::string_view json = "{}")
    {
        Answers answers;
        EXPECT_TRUE(app::command_handler(m_context)(request(std::move(command), payload(json), answers.reply())));
        auto all = answers.all();
        EXPECT_EQ(all.size(), 1u);
        return all.empty() ? CommandAnswer {} : all.front();
    }

    std::shared_ptr<app::CommandContext> m_context = std::make_shared<app::CommandContext>();

private:
    test::TempDir m_folder;
    test::EnvGuard m_env;
};

CommandAnswer ok(std::string text)
{
    return { true, std::move(text) };
}
CommandAnswer failed(std::string text)
{
    return { false, std::move(text) };
}

std::string const DEFAULT_SETTINGS
    = R"({"accent":"#8B5CF6","favourites":[],"handlerWanted":false,"protocolBackup":{}})";

TEST_F(GeneralCommands, InitialPageIsTheArgumentAfterTheFirstPageSwitch)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string reply;
    };
    Case const cases[] = {
        { { "vask", "--page", "mods" }, "\"mods\"" },
        { { "vask", "--page" }, "null" },
        { { "vask", "--page", "--page", "home" }, "\"--page\"" },
        { { "vask", "--uri", "roblox://placeId=1", "--page", "performance" }, "\"performance\"" },
        { { "vask", "--Page", "mods" }, "null" },
        { { "vask" }, "null" },
        { {}, "null" },
        { { "vask", "--page", "no such page" }, "\"no such page\"" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.reply);
        m_context->arguments = c.arguments;
        EXPECT_EQ(call("initial_page"), ok(c.reply));
    }
}

TEST_F(GeneralCommands, GetSettingsWithoutFileGivesDefaults)
{
    EXPECT_EQ(call("get_settings"), ok(DEFAULT_SETTINGS));
}

TEST_F(GeneralCommands, GetSettingsGivesStoredRecordCompact)
{
    write_file(data("settings.json"),
        "{\n  \"accent\": \"#00ff00\",\n  \"favourites\": [5, 18446744073709551615],\n  \"handlerWanted\": true,\n"
        "  \"protocolBackup\": {\"roblox\": \"\\\"C:\\\\x.exe\\\" %1\"}\n}");
    EXPECT_EQ(call("get_settings"),
        ok(R"({"accent":"#00ff00","favourites":[5,18446744073709551615],"handlerWanted":true,"protocolBackup":{"roblox":"\"C:\\x.exe\" %1"}})"));
}

TEST_F(GeneralCommands, SetAccentStoresTextAsGiven)
{
    EXPECT_EQ(call("set_accent", R"({"accent":"#a1b2C3"})"), ok("null"));
    EXPECT_EQ(
        call("get_settings"), ok(R"({"accent":"#a1b2C3","favourites":[],"handlerWanted":false,"protocolBackup":{}})"));
    EXPECT_EQ(read_file(data("settings.json")),
        "{\n  \"accent\": \"#a1b2C3\",\n  \"favourites\": [],\n  \"handlerWanted\": false,\n  \"protocolBackup\": "
        "{}\n}");
}

TEST_F(GeneralCommands, SetAccentRefusesAnythingButSixHexDigits)
{
    std::string_view const refused[] = {
        R"({"accent":"#8b5cf6 "})",
        R"({"accent":"8b5cf6"})",
        R"({"accent":"#8b5c\u00e9"})",
        R"({"accent":"#GHIJKL"})",
        R"({"accent":"#8B5CF"})",
        R"({"accent":""})",
        R"({"accent":"##8B5CF"})",
        R"({"accent":" #8B5CF"})",
    };
    for (auto json : refused) {
        SCOPED_TRACE(json);
        EXPECT_EQ(call("set_accent", json), failed("Invalid colour"));
    }
    EXPECT_FALSE(std::filesystem::exists(data("settings.json")));
}

TEST_F(GeneralCommands, SetAccentOverUnreadableSettingsWritesDefaultsWithTheChange)
{
    write_file(data("settings.json"), "\xEF\xBB\xBF{\"accent\":\"#000000\",\"favourites\":[1]}");
    EXPECT_EQ(call("set_accent", R"({"accent":"#FFFFFF"})"), ok("null"));
    EXPECT_EQ(
        call("get_settings"), ok(R"({"accent":"#FFFFFF","favourites":[],"handlerWanted":false,"protocolBackup":{}})"));
}

TEST_F(GeneralCommands, SetAccentPassesOnFailedWrite)
{
    write_file(data("settings.json"), R"({"accent":"#000000"})");
    {
        // A disk that takes nothing more: the new file cannot be written, and the old one stays.
        test::FileSizeLimit full(4);
        EXPECT_EQ(call("set_accent", R"({"accent":"#FFFFFF"})"), failed("File too large (os error 27)"));
    }
    EXPECT_EQ(read_file(data("settings.json")), R"({"accent":"#000000"})");
}

TEST_F(GeneralCommands, ToggleFavouriteAddsThenRemoves)
{
    write_file(data("settings.json"), R"({"favourites":[7,8]})");
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":9})"), ok("true"));
    EXPECT_EQ(call("get_settings"),
        ok(R"({"accent":"#8B5CF6","favourites":[7,8,9],"handlerWanted":false,"protocolBackup":{}})"));
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":9})"), ok("false"));
    EXPECT_EQ(call("get_settings"),
        ok(R"({"accent":"#8B5CF6","favourites":[7,8],"handlerWanted":false,"protocolBackup":{}})"));
}

TEST_F(GeneralCommands, ToggleFavouriteRemovesEveryCopy)
{
    write_file(data("settings.json"), R"({"favourites":[3,1,2,1]})");
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":1})"), ok("false"));
    EXPECT_EQ(call("get_settings"),
        ok(R"({"accent":"#8B5CF6","favourites":[3,2],"handlerWanted":false,"protocolBackup":{}})"));
}

TEST_F(GeneralCommands, ToggleFavouriteTakesEveryUnsigned64BitValue)
{
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":0})"), ok("true"));
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":18446744073709551615})"), ok("true"));
    EXPECT_EQ(call("get_settings"),
        ok(R"({"accent":"#8B5CF6","favourites":[0,18446744073709551615],"handlerWanted":false,"protocolBackup":{}})"));
}

// A setup keeps at most 5,000 favourites, which is what a cloud copy of it may carry. Removing
// always goes through, also from a list saved before the limit.
TEST_F(GeneralCommands, ToggleFavouriteAddsNoMoreThanASetupKeeps)
{
    auto const list_of = [](int count) {
        std::string list;
        for (int i = 1; i <= count; ++i)
            list += (i > 1 ? "," : "") + std::to_string(i);
        return R"({"favourites":[)" + list + "]}";
    };
    write_file(data("settings.json"), list_of(4'999));
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":9000})"), ok("true"));
    auto const full = read_file(data("settings.json"));
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":9001})"),
        failed("Vask keeps at most 5,000 favourite games, not 5,001: remove 1 of them from your favourites."));
    EXPECT_EQ(read_file(data("settings.json")), full);
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":9000})"), ok("false"));

    write_file(data("settings.json"), list_of(5'002));
    EXPECT_EQ(call("toggle_favourite", R"({"universeId":5002})"), ok("false"));
    EXPECT_EQ(core::load_settings().favourites.size(), 5'001u);
}

TEST_F(GeneralCommands, ToggleFavouriteRefusesBeforeReadingSettings)
{
    struct Case {
        std::string_view json;
        std::string cause;
    };
    Case const cases[] = {
        { R"({"universeId":-1})", "invalid value: integer `-1`, expected u64" },
        { R"({"universeId":1.5})", "invalid type: floating point `1.5`, expected u64" },
        { R"({"universeId":"5"})", "invalid type: string \"5\", expected u64" },
        { R"({"universeId":18446744073709551616})",
            "invalid type: floating point `18446744073709552000.0`, expected u64" },
        { R"({"UniverseId":5})", "command toggle_favourite missing required key universeId" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.json);
        EXPECT_EQ(call("toggle_favourite", c.json),
            failed("invalid args `universeId` for command `toggle_favourite`: " + c.cause));
    }
    EXPECT_FALSE(std::filesystem::exists(data("settings.json")));
}

// The URI-scheme registration as a plain record of what was asked.
struct FakeProtocol {
    bool registered = false;
    std::optional<std::string> failure;
    std::vector<std::string> calls;

    app::ProtocolRegistration registration()
    {
        return {
            [this]() -> std::expected<void, std::string> {
                calls.push_back("register");
                if (failure)
                    return std::unexpected(*failure);
                registered = true;
                return {};
            },
            [this]() -> std::expected<void, std::string> {
                calls.push_back("unregister");
                if (failure)
                    return std::unexpected(*failure);
                registered = false;
                return {};
            },
            [this] { return registered; },
        };
    }
};

TEST_F(GeneralCommands, SetHandlerAnswersRegistrationAfterTheChange)
{
    FakeProtocol protocol;
    m_context->protocol = protocol.registration();
    EXPECT_EQ(call("set_handler", R"({"enabled":true})"), ok("true"));
    EXPECT_EQ(call("set_handler", R"({"enabled":false})"), ok("false"));
    EXPECT_EQ(protocol.calls, (std::vector<std::string> { "register", "unregister" }));
}

TEST_F(GeneralCommands, SetHandlerPassesOnTheRegistrationFailure)
{
    FakeProtocol protocol;
    protocol.failure = "Access is denied. (os error 5)";
    m_context->protocol = protocol.registration();
    EXPECT_EQ(call("set_handler", R"({"enabled":true})"), failed("Access is denied. (os error 5)"));
    EXPECT_EQ(call("set_handler", R"({"enabled":"yes"})"),
        failed("invalid args `enabled` for command `set_handler`: invalid type: string \"yes\", expected a boolean"));
    EXPECT_EQ(protocol.calls, (std::vector<std::string> { "register" }));
}

TEST(ReleaseNotes, AreTheElevenLinesOf596Bytes)
{
    EXPECT_EQ(app::RELEASE_NOTES.size(), 596u);
    EXPECT_EQ(std::count(app::RELEASE_NOTES.begin(), app::RELEASE_NOTES.end(), '\n'), 11);
    EXPECT_TRUE(app::RELEASE_NOTES.starts_with("# Vask 0.2.0 \xE2\x80\x94 Preview\n\n- Vask accounts"));
    EXPECT_TRUE(app::RELEASE_NOTES.ends_with(
        "\n\nPublic email signup is prepared but remains owner-only until a sending domain "
        "is verified. All local launcher features work without signing in.\n"));
}

std::string release_reply(bool unseen)
{
    nlohmann::ordered_json reply;
    reply["version"] = "0.2.0";
    reply["notes"] = std::string(app::RELEASE_NOTES);
    reply["unseen"] = unseen;
    return reply.dump();
}

TEST_F(GeneralCommands, ReleaseNotesAreUnseenUntilThisVersionIsAcknowledged)
{
    struct Case {
        std::optional<std::string_view> file;
        bool unseen;
    };
    Case const cases[] = {
        { std::nullopt, true },
        { "\"0.2.0\"", false },
        { "\"0.1.9\"", true },
        { "\"0.2.0 \"", true },
        { "\"\"", true },
        { "20", true },
        { "\"0.2.0\"x", true },
        { "[\"0.2.0\"]", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.file.value_or("(no file)"));
        std::filesystem::remove(data("seen-version.json"));
        if (c.file)
            write_file(data("seen-version.json"), *c.file);
        EXPECT_EQ(call("release_info"), ok(release_reply(c.unseen)));
    }
}

TEST_F(GeneralCommands, ReleaseSeenStoresTheRunningVersion)
{
    write_file(data("seen-version.json"), "\"0.1.0\"");
    EXPECT_EQ(call("release_seen"), ok("null"));
    EXPECT_EQ(read_file(data("seen-version.json")), "\"0.2.0\"");
    EXPECT_EQ(call("release_info"), ok(release_reply(false)));
}

TEST_F(GeneralCommands, ReleaseSeenPassesOnFailedWrite)
{
    test::FileSizeLimit full(4);
    EXPECT_EQ(call("release_seen"), failed("File too large (os error 27)"));
}

// --- cloud_configure and cloud_cancel -------------------------------------------------------

cloud::PendingSignIn const SIGN_IN { "https://vask.example", std::string(64, 'a'), 1'900'000'000 };

void put_pending_sign_in()
{
    auto lock = cloud::lock_pending_sign_in();
    lock.slot() = SIGN_IN;
}

std::optional<cloud::PendingSignIn> pending_sign_in()
{
    auto lock = cloud::lock_pending_sign_in();
    return lock.slot();
}

void break_pending_sign_in_lock()
{
    try {
        auto lock = cloud::lock_pending_sign_in();
        throw std::runtime_error("fault while holding the lock");
    } catch (std::runtime_error const&) { }
}

TEST_F(GeneralCommands, CloudConfigureWritesTheCheckedOrigin)
{
    struct Case {
        std::string_view url;
        std::string stored;
    };
    Case const cases[] = {
        { "https://vask.example", "https://vask.example" },
        { "https://vask.example/", "https://vask.example" },
        { "  HTTPS://Vask.Example:443/  ", "https://vask.example" },
        { "https://vask.example:8443", "https://vask.example:8443" },
        { "https://127.0.0.1:9000/", "https://127.0.0.1:9000" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(call("cloud_configure", nlohmann::json { { "url", c.url } }.dump()), ok("null"));
        EXPECT_EQ(read_file(data("cloud.json")), "{\n  \"endpoint\": \"" + c.stored + "\"\n}");
    }
}

TEST_F(GeneralCommands, CloudConfigureRefusesAnythingButABareHttpsOrigin)
{
    write_file(data("cloud.json"), "{\n  \"endpoint\": \"https://vask.example\"\n}");
    write_file(data("cloud-session.bin"), "saved");
    put_pending_sign_in();
    struct Case {
        std::string_view url;
        std::string_view message;
    };
    std::string_view const enter = "Enter the HTTPS address of your Vask service.";
    std::string_view const bare = "Use an HTTPS service origin with no path, credentials or query.";
    Case const cases[] = {
        { "", enter },
        { "   ", enter },
        { "vask.example", enter },
        { "https://", enter },
        { "http://vask.example", bare },
        { "https://vask.example/api", bare },
        { "https://user@vask.example", bare },
        { "https://user:secret@vask.example", bare },
        { "https://vask.example/?", bare },
        { "https://vask.example/#", bare },
        { "https://vask.example?x=1", bare },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(call("cloud_configure", nlohmann::json { { "url", c.url } }.dump()), failed(std::string(c.message)));
    }
    EXPECT_EQ(read_file(data("cloud.json")), "{\n  \"endpoint\": \"https://vask.example\"\n}");
    EXPECT_TRUE(std::filesystem::exists(data("cloud-session.bin")));
    EXPECT_EQ(pending_sign_in(), SIGN_IN);
    EXPECT_EQ(call("cloud_configure", "{}"),
        failed("invalid args `url` for command `cloud_configure`: command cloud_configure missing required key url"));
}

TEST_F(GeneralCommands, CloudConfigureWithTheSameOriginKeepsTheSignIn)
{
    write_file(data("cloud.json"), "{\"endpoint\":\"https://vask.example\",\"other\":1}");
    write_file(data("cloud-session.bin"), "saved");
    put_pending_sign_in();
    EXPECT_EQ(call("cloud_configure", R"({"url":"https://vask.example/"})"), ok("null"));
    EXPECT_EQ(read_file(data("cloud.json")), "{\n  \"endpoint\": \"https://vask.example\"\n}");
    EXPECT_TRUE(std::filesystem::exists(data("cloud-session.bin")));
    EXPECT_EQ(pending_sign_in(), SIGN_IN);
}

TEST_F(GeneralCommands, CloudConfigureWithAnotherOriginSignsOut)
{
    write_file(data("cloud.json"), "{\"endpoint\":\"https://vask.example\"}");
    write_file(data("cloud-session.bin"), "saved");
    put_pending_sign_in();
    EXPECT_EQ(call("cloud_configure", R"({"url":"https://other.example"})"), ok("null"));
    EXPECT_EQ(read_file(data("cloud.json")), "{\n  \"endpoint\": \"https://other.example\"\n}");
    EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
    EXPECT_EQ(pending_sign_in(), std::nullopt);
}

TEST_F(GeneralCommands, CloudConfigureWithoutFileComparesWithTheBuiltInOrigin)
{
    write_file(data("cloud-session.bin"), "saved");
    EXPECT_EQ(call("cloud_configure", nlohmann::json { { "url", std::string(core::SERVICE_ORIGIN) + "/" } }.dump()),
        ok("null"));
    EXPECT_EQ(read_file(data("cloud.json")), "{\n  \"endpoint\": \"" + std::string(core::SERVICE_ORIGIN) + "\"\n}");
    EXPECT_TRUE(std::filesystem::exists(data("cloud-session.bin")));
}

TEST_F(GeneralCommands, CloudConfigureStopsWhenTheSavedSignInCannotBeRemoved)
{
    write_file(data("cloud.json"), "{\"endpoint\":\"https://vask.example\"}");
    std::filesystem::create_directories(data("cloud-session.bin"));
    put_pending_sign_in();
    EXPECT_EQ(call("cloud_configure", R"({"url":"https://other.example"})"),
        failed("Vask couldn't remove the saved sign-in. Close other Vask copies and try again."));
    EXPECT_EQ(read_file(data("cloud.json")), "{\"endpoint\":\"https://vask.example\"}");
    EXPECT_EQ(pending_sign_in(), SIGN_IN);
}

TEST_F(GeneralCommands, CloudConfigureWithBrokenSignInLockIsBusy)
{
    write_file(data("cloud.json"), "{\"endpoint\":\"https://vask.example\"}");
    write_file(data("cloud-session.bin"), "saved");
    put_pending_sign_in();
    break_pending_sign_in_lock();
    EXPECT_EQ(call("cloud_configure", R"({"url":"https://other.example"})"), failed("Sign-in is busy."));
    // The saved sign-in went first; the file was not written.
    EXPECT_FALSE(std::filesystem::exists(data("cloud-session.bin")));
    EXPECT_EQ(read_file(data("cloud.json")), "{\"endpoint\":\"https://vask.example\"}");
    // The same origin needs no lock and still succeeds.
    EXPECT_EQ(call("cloud_configure", R"({"url":"https://vask.example"})"), ok("null"));
}

TEST_F(GeneralCommands, CloudConfigurePassesOnFailedWrite)
{
    test::FileSizeLimit full(4);
    EXPECT_EQ(call("cloud_configure", R"({"url":"https://vask.example"})"), failed("File too large (os error 27)"));
}

TEST_F(GeneralCommands, CloudCancelEmptiesThePendingSignIn)
{
    EXPECT_EQ(call("cloud_cancel"), ok("null"));
    put_pending_sign_in();
    EXPECT_EQ(call("cloud_cancel", "null"), ok("null"));
    EXPECT_EQ(pending_sign_in(), std::nullopt);
}

TEST_F(GeneralCommands, CloudCancelWithBrokenLockLeavesTheSlot)
{
    put_pending_sign_in();
    break_pending_sign_in_lock();
    EXPECT_EQ(call("cloud_cancel"), ok("null"));
    EXPECT_EQ(pending_sign_in(), SIGN_IN);
}

} // namespace
