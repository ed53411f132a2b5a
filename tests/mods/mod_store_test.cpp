#include "core/file_change.h"
#include "mods/mod_store.h"

#include "mods_fixture.h"

#include "support/env_guard.h"
#include "support/file_size_limit.h"
#include "support/kill_steps.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using test::write_file;

class ModStore : public test::ModsFixture { };

TEST(ModRecord, ReadsLeniently)
{
    auto only_id = mods::parse_mod(R"({"id":"x-1"})");
    ASSERT_TRUE(only_id);
    EXPECT_EQ(*only_id, (mods::Mod { "x-1", "", "", false, "", 0 }));

    auto full = mods::parse_mod(
        " {\"created\":-5,\"name\":\"Sky\",\"extra\":[1],\"extra\":2,\"kind\":\"skybox\",\"enabled\":true,"
        "\"preset\":\"void\",\"id\":\"skybox-1\"}\n");
    ASSERT_TRUE(full);
    EXPECT_EQ(*full, (mods::Mod { "skybox-1", "Sky", "skybox", true, "void", -5 }));
}

TEST(ModRecord, RefusesWhatIsNotARecord)
{
    struct Case {
        char const* text;
        char const* error;
    };
    Case const cases[] = {
        { R"({"id":"a","created":"5"})", "invalid type: string \"5\", expected i64" },
        { R"({"id":"a","created":null})", "invalid type: null, expected i64" },
        { R"({"id":"a","created":1.5})", nullptr },
        { R"({"id":"a","created":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64" },
        { R"({"id":"a","id":"b"})", "duplicate field `id`" },
        { R"({"id":"a","enabled":1})", "invalid type: integer `1`, expected a boolean" },
        { R"({"id":"a"} x)", nullptr },
        { R"(["a","b","pack",true,"",1])", nullptr },
        { "", nullptr },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto mod = mods::parse_mod(c.text);
        ASSERT_FALSE(mod);
        if (c.error) {
            EXPECT_EQ(mod.error(), c.error);
        }
    }
}

TEST(ModRecord, FileFormIsIndentedWithEveryKey)
{
    EXPECT_EQ(mods::serialize_mod({ "sound-12", "Oof \"2\"", "sound", true, "", 1700000000 }),
        "{\n  \"id\": \"sound-12\",\n  \"name\": \"Oof \\\"2\\\"\",\n  \"kind\": \"sound\",\n  \"enabled\": true,\n"
        "  \"preset\": \"\",\n  \"created\": 1700000000\n}");
}

TEST_F(ModStore, ListsReadableRecordsOldestFirst)
{
    add_mod("b-2", {}, true, 20);
    add_mod("c-3", {}, true, 10);
    add_mod("A-1", {}, true, 10);
    write_file(data / "mods" / "id-only" / "mod.json", R"({"id":"id-only"})");
    write_file(data / "mods" / "text-time" / "mod.json", R"({"id":"text-time","created":"1"})");
    write_file(data / "mods" / "trailing" / "mod.json", R"({"id":"trailing"}})");
    std::filesystem::create_directories(data / "mods" / "no-record" / "files");
    write_file(data / "mods" / "stray.json", "{}");

    std::vector<std::string> ids;
    for (auto const& mod : mods::list_mods())
        ids.push_back(mod.id);
    // Equal times keep the folders' listing order, which ignores case.
    EXPECT_EQ(ids, (std::vector<std::string> { "id-only", "A-1", "c-3", "b-2" }));
    EXPECT_TRUE(std::filesystem::exists(data / "mods" / "trailing" / "mod.json"));
}

TEST_F(ModStore, ListsOnlyAllowedFilesAndNeverFollowsLinks)
{
    add_mod("pack-1",
        { { "content/a.png", "a" }, { "content/b.exe", "b" }, { "readme.txt", "r" }, { "Content/Z/y.png", "y" } });
    write_file(temp / "outside" / "content" / "x.png", "x");
    auto const files = data / "mods" / "pack-1" / "files";
    std::filesystem::create_directory_symlink(temp / "outside" / "content", files / "content" / "linked");
    std::filesystem::create_symlink(temp / "outside" / "content" / "x.png", files / "content" / "link.png");

    auto const listed = mods::mod_files("pack-1");
    ASSERT_EQ(listed.size(), 2u);
    // "Content" and "content" are two folders here; case-insensitive listing order, then bytes.
    EXPECT_EQ(listed[0].relative, "Content/Z/y.png");
    EXPECT_EQ(listed[0].path, files / "Content" / "Z" / "y.png");
    EXPECT_EQ(listed[1].relative, "content/a.png");
    EXPECT_EQ(listed[1].path, files / "content" / "a.png");
    EXPECT_TRUE(mods::mod_files("missing").empty());
}

TEST_F(ModStore, ModFolderNeedsAnIdOfLettersDigitsAndHyphens)
{
    for (auto const* id : { "", "..", "a b", "a/b", "a_b" }) {
        SCOPED_TRACE(id);
        auto folder = mods::mod_dir(id);
        ASSERT_FALSE(folder);
        EXPECT_EQ(folder.error(), "Bad mod id");
    }
    auto long_id = mods::mod_dir(std::string(200, 'a'));
    ASSERT_TRUE(long_id);
    EXPECT_EQ(*long_id, data / "mods" / std::string(200, 'a'));
    EXPECT_FALSE(mods::save_mod({ "../x", "n", "pack", true, "", 1 }));
}

TEST_F(ModStore, NewModsGetFoldersOfTheirOwnAndStayUnlistedUntilInstalled)
{
    std::set<std::string> ids;
    for (int i = 0; i < 20; ++i) {
        auto made = mods::new_mod("Sky", "skybox", "void");
        ASSERT_TRUE(made);
        EXPECT_TRUE(made->mod.id.starts_with("skybox-"));
        EXPECT_TRUE(made->mod.enabled);
        EXPECT_GT(made->mod.created, 1'600'000'000);
        EXPECT_TRUE(std::filesystem::is_empty(made->files));
        // Built apart, in a working folder of its own: nothing of it is in "mods" yet.
        EXPECT_FALSE(std::filesystem::exists(data / "mods" / made->mod.id));
        ids.insert(made->mod.id);
    }
    EXPECT_EQ(ids.size(), 20u);
    EXPECT_TRUE(mods::list_mods().empty());

    auto bad = mods::new_mod("x", "sky box", "");
    ASSERT_FALSE(bad);
    EXPECT_EQ(bad.error(), "Bad mod id");
}

TEST_F(ModStore, WritesModFilesWithTheirFolders)
{
    auto made = mods::new_mod("Oof", "sound", "");
    ASSERT_TRUE(made);
    ASSERT_TRUE(mods::write_mod_file(made->files, "content/sounds/ouch.ogg", "one"));
    ASSERT_TRUE(mods::write_mod_file(made->files, "content/sounds/ouch.ogg", "two"));
    EXPECT_EQ(test::read_file(made->files / "content" / "sounds" / "ouch.ogg"), "two");
    write_file(temp / "blocker", "");
    EXPECT_FALSE(mods::write_mod_file(temp / "blocker", "content/a.png", "x"));
}

// The working folders of changes left in the data folder.
std::vector<std::string> change_folders(std::filesystem::path const& data)
{
    std::vector<std::string> found;
    for (auto const& entry : std::filesystem::directory_iterator(data)) {
        if (entry.path().filename().string().starts_with("change-"))
            found.push_back(entry.path().filename().string());
    }
    return found;
}

// The temporary siblings left in the mod store.
std::vector<std::string> temporaries(std::filesystem::path const& mods)
{
    std::vector<std::string> found;
    for (auto const& entry : std::filesystem::recursive_directory_iterator(mods)) {
        if (entry.path().extension() == ".tmp")
            found.push_back(entry.path().lexically_relative(mods).string());
    }
    return found;
}

TEST_F(ModStore, ManyRecordsAreSavedAsOneChangeAndAFailureChangesNone)
{
    std::vector<mods::Mod> records;
    for (int i = 0; i < 5; ++i)
        records.push_back(add_mod("pack-" + std::to_string(i), {}, true, i));
    for (auto& mod : records)
        mod.enabled = false;
    // A bad id is found before anything is written.
    auto bad = records;
    bad[3].id = "a/b";
    EXPECT_EQ(mods::save_mods(bad).error(), "Bad mod id");
    for (auto const& mod : records)
        EXPECT_TRUE(record(mod.id).enabled) << mod.id;

    // A disk that takes nothing more: no record changes.
    {
        test::FileSizeLimit full(4);
        auto const failed = mods::save_mods(records);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "File too large (os error 27)");
    }
    for (auto const& mod : records)
        EXPECT_TRUE(record(mod.id).enabled) << mod.id;
    EXPECT_EQ(temporaries(data / "mods"), std::vector<std::string> {});
    EXPECT_TRUE(change_folders(data).empty());

    // What stands in the fourth record's place (a folder), and a folder kept where the first copy
    // of it would go, are kept beside it, each under a name of its own, and every record is saved.
    std::filesystem::remove(data / "mods" / "pack-3" / "mod.json");
    write_file(data / "mods" / "pack-3" / "mod.json" / "in the way", "");
    write_file(data / "mods" / "pack-3" / "mod.json.unreadable" / "in the way too", "");
    records[2].name = "Renamed";
    ASSERT_TRUE(mods::save_mods(records));
    EXPECT_EQ(mods::list_mods(), records);
    EXPECT_EQ(test::read_file(data / "mods" / "pack-2" / "mod.json"), mods::serialize_mod(records[2]));
    EXPECT_TRUE(std::filesystem::exists(data / "mods" / "pack-3" / "mod.json.unreadable" / "in the way too"));
    EXPECT_TRUE(std::filesystem::exists(data / "mods" / "pack-3" / "mod.json.unreadable-2" / "in the way"));
    EXPECT_EQ(temporaries(data / "mods"), std::vector<std::string> {});
    EXPECT_TRUE(change_folders(data).empty());
}

TEST_F(ModStore, AKillWhileSavingManyRecordsLeavesThemAllAsTheyWereOrAllAsGiven)
{
    std::vector<mods::Mod> on;
    for (int i = 0; i < 40; ++i)
        on.push_back(add_mod("pack-" + std::to_string(i), {}, true, i));
    auto off = on;
    for (auto& mod : off)
        mod.enabled = false;

    std::mt19937 random(4711);
    std::uniform_int_distribution<int> delay_us(200, 20'000);
    for (int round = 0; round < 20; ++round) {
        // Each round starts from whole records: a kill that lands in the child's first pass would
        // otherwise cut a pass over the mixed records the last round left, which rightly rewrites
        // only the changed ones and so can leave two runs of them.
        ASSERT_TRUE(mods::save_mods(off));
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            for (unsigned i = 0;; ++i)
                (void)mods::save_mods(i % 2 ? on : off);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);

        SCOPED_TRACE(round);
        // As the next start finds them: every record reads, and all are alike, as one save or the
        // other left them whole.
        core::finish_cut_off_changes();
        auto const listed = mods::list_mods();
        ASSERT_EQ(listed.size(), on.size());
        std::size_t changes = 0;
        for (std::size_t i = 1; i < listed.size(); ++i)
            changes += listed[i].enabled != listed[i - 1].enabled;
        EXPECT_EQ(changes, 0u);
        EXPECT_EQ(temporaries(data / "mods"), std::vector<std::string> {});
        EXPECT_TRUE(change_folders(data).empty());
    }
}

// Switching every mod off, killed just before each of its file-system steps; then the next start,
// in the same place and on a copy of the data folder on another file system (another device
// number, other inode numbers: a data folder copied, or its disk mounted under another number).
// Each finds every mod with its record, all on or all off, and nothing of the change left.
TEST_F(ModStore, AKillAtAnyStepOfSwitchingAllOffLeavesEveryModOnOrEveryModOffWhereverTheFolderIsSeen)
{
    for (int i = 0; i < 3; ++i)
        add_mod("pack-" + std::to_string(i), { { "content/p" + std::to_string(i) + ".png", "p" } }, true, i);
    auto const switched = [](bool enabled) {
        return std::map<std::string, bool> { { "pack-0", enabled }, { "pack-1", enabled }, { "pack-2", enabled } };
    };
    // No client: the runs change the records alone, each in its own home.
    test::EnvGuard no_client;
    no_client.set("LOCALAPPDATA", (temp / "no client").string())
        .set("ProgramFiles(x86)", (temp / "no client").string());
    int all_on = 0;
    int all_off = 0;
    auto const check = [&](std::filesystem::path const& found) {
        test::EnvGuard env;
        env.set("APPDATA", found.string());
        // What the next start does first.
        core::finish_cut_off_changes();
        std::map<std::string, bool> listed;
        for (auto const& mod : mods::list_mods())
            listed[mod.id] = mod.enabled;
        if (listed == switched(true)) {
            ++all_on;
        } else {
            ++all_off;
            EXPECT_EQ(listed, switched(false));
        }
        for (int i = 0; i < 3; ++i) {
            auto const id = "pack-" + std::to_string(i);
            EXPECT_EQ(test::read_file(
                          found / "Vask" / "mods" / id / "files" / "content" / ("p" + std::to_string(i) + ".png")),
                "p");
        }
        EXPECT_TRUE(change_folders(found / "Vask").empty());
    };
    auto const steps = test::kill_at_every_step({ "switch-off", "-" },
        [&](std::filesystem::path const& home) {
            std::filesystem::copy(temp / "AppData", home / "AppData", std::filesystem::copy_options::recursive);
        },
        [&](std::filesystem::path const& home) {
            test::EnvGuard env;
            env.set("APPDATA", (home / "AppData").string());
            for (auto const& mod : mods::list_mods())
                EXPECT_FALSE(mod.enabled) << mod.id;
        },
        [&](long, std::filesystem::path const& home) {
            test::HomeElsewhere elsewhere(home);
            ASSERT_FALSE(elsewhere.path().empty());
            {
                SCOPED_TRACE("on another file system");
                check(elsewhere.path() / "AppData");
            }
            SCOPED_TRACE("where it was");
            check(home / "AppData");
        });
    ASSERT_TRUE(steps);
    RecordProperty("steps", static_cast<int>(*steps));
    EXPECT_GT(all_on, 0);
    EXPECT_GT(all_off, 0);
}

} // namespace
