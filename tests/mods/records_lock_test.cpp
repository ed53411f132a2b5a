#include "gfx/image_codecs.h"
#include "mods/apply_lock.h"
#include "mods/mod_commands.h"
#include "mods/mod_operations.h"
#include "mods/pack_import.h"
#include "mods/records_lock.h"
#include "mods/user_file_mods.h"

#include "mods_fixture.h"
#include "support/build_paths.h"
#include "support/lock_waits.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <expected>
#include <functional>
#include <latch>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using namespace std::chrono_literals;

class ModRecords : public test::ModsFixture {
protected:
    // `count` skies, the first one on, each with its own face.
    std::vector<std::string> add_skies(std::size_t count)
    {
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < count; ++i) {
            ids.push_back("skybox-" + std::to_string(i + 1));
            add_mod(ids.back(), { { "content/sky/sky512_ft.tex", ids.back() } }, i == 0,
                static_cast<std::int64_t>(i + 1), "skybox");
        }
        return ids;
    }

    std::vector<std::string> enabled_ids()
    {
        std::vector<std::string> enabled;
        for (auto const& mod : mods::list_mods()) {
            if (mod.enabled)
                enabled.push_back(mod.id);
        }
        return enabled;
    }
};

TEST_F(ModRecords, AHoldKeepsOtherThreadsOutButNotItsOwn)
{
    auto held = mods::hold_mod_records();
    ASSERT_TRUE(held) << held.error();
    // Taken again on its own thread at once: potato mode holds them around a switch that does.
    ASSERT_TRUE(mods::hold_mod_records());

    std::atomic<bool> taken { false };
    std::thread other([&] {
        auto again = mods::hold_mod_records();
        EXPECT_TRUE(again);
        taken = true;
    });
    std::this_thread::sleep_for(200ms);
    EXPECT_FALSE(taken) << "another thread took the records while they were held";
    held = std::unexpected(std::string("let go"));
    other.join();
    EXPECT_TRUE(taken);
}

// Switches made at once, each reading the others still off, left every one of them on.
TEST_F(ModRecords, SwitchOnsOfOneExclusiveKindAtOnceLeaveExactlyOneOn)
{
    for (std::size_t const count : { 2u, 4u }) {
        auto const ids = add_skies(count);
        for (int round = 0; round < 20; ++round) {
            SCOPED_TRACE(std::to_string(count) + " mods, round " + std::to_string(round));
            std::latch start(static_cast<std::ptrdiff_t>(count));
            std::vector<std::thread> threads;
            for (auto const& id : ids) {
                threads.emplace_back([&start, id] {
                    start.arrive_and_wait();
                    auto switched = mods::set_mod_enabled(id, true);
                    EXPECT_TRUE(switched) << switched.error();
                });
            }
            for (auto& thread : threads)
                thread.join();
            auto const enabled = enabled_ids();
            ASSERT_EQ(enabled.size(), 1u);
            // The client has the face of the one that is on.
            EXPECT_EQ(client_file("content/sky/sky512_ft.tex"), enabled.front());
        }
        for (auto const& id : ids)
            std::filesystem::remove_all(data / "mods" / id);
    }
}

TEST_F(ModRecords, SwitchOnsFromTwoCopiesOfTheProgramAtOnceLeaveExactlyOneOn)
{
    auto const ids = add_skies(2);
    auto const environment = test::environment_with({});
    for (int round = 0; round < 5; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        auto const gate = temp / ("gate-" + std::to_string(round));
        std::vector<pid_t> runners;
        for (auto const& id : ids)
            runners.push_back(test::start_program(
                { (test::tools_dir() / "change_runner").string(), "mod-on", id, gate.string() }, environment));
        test::write_file(gate, "");
        for (auto const runner : runners)
            EXPECT_EQ(test::finish(runner, 60s), 0);
        auto const enabled = enabled_ids();
        ASSERT_EQ(enabled.size(), 1u);
        EXPECT_EQ(client_file("content/sky/sky512_ft.tex"), enabled.front());
    }
}

// Whether `pid` waits for a file lock.
bool waits_for_a_lock(pid_t pid)
{
    return test::lock_waits_of(pid) > 0;
}

// Until this process has `count` threads waiting for a file lock, or `done` says the work that
// was to wait has ended without.
void await_lock_waits(int count, std::atomic<bool> const& done)
{
    while (!done && test::lock_waits_of(::getpid()) < count)
        std::this_thread::sleep_for(1ms);
}

// Another copy's switch waits for the records, which a race of two copies would show only now and
// then: it is seen blocked, or it ended and its switch is looked at.
TEST_F(ModRecords, AnotherCopyOfTheProgramWaitsWhileTheRecordsAreHeld)
{
    auto const ids = add_skies(2);
    auto held = mods::hold_mod_records();
    ASSERT_TRUE(held) << held.error();
    auto const gate = temp / "gate";
    test::write_file(gate, "");
    auto const runner = test::start_program(
        { (test::tools_dir() / "change_runner").string(), "mod-on", ids[1], gate.string() }, test::environment_with({}));
    std::optional<int> ended;
    while (!ended && !waits_for_a_lock(runner))
        ended = test::wait_for_exit(runner, 10ms);
    EXPECT_EQ(enabled_ids(), std::vector<std::string> { ids[0] }) << "switched while the records were held";
    held = std::unexpected(std::string("let go"));
    EXPECT_EQ(ended ? *ended : test::finish(runner, 60s), 0);
    EXPECT_EQ(enabled_ids(), std::vector<std::string> { ids[1] });
}

// Copies started with another runtime folder, or with none (from ssh, cron or `sudo -u`), wait for
// the same records and the same apply as this one: the locks are the data folder's own.
TEST_F(ModRecords, CopiesWithAnotherRuntimeFolderOrNoneWaitForTheSameLocks)
{
    auto const ids = add_skies(2);
    auto const face = "content/sky/sky512_ft.tex";
    auto const gate = temp / "gate";
    test::write_file(gate, "");
    struct Case {
        char const* name;
        std::optional<std::string> runtime;
        bool apply; // the apply lock held, else the records
    };
    Case const cases[] = {
        { "records, another runtime folder", (temp / "elsewhere").string(), false },
        { "records, no runtime folder", std::nullopt, false },
        { "apply, another runtime folder", (temp / "elsewhere").string(), true },
        { "apply, no runtime folder", std::nullopt, true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        set_enabled(ids[0], true);
        set_enabled(ids[1], false);
        apply();
        std::optional<mods::ModRecordsHold> records;
        std::optional<platform::LockFile> applying;
        if (c.apply) {
            auto lock = mods::lock_apply();
            ASSERT_TRUE(lock) << lock.error();
            applying.emplace(std::move(*lock));
        } else {
            auto held = mods::hold_mod_records();
            ASSERT_TRUE(held) << held.error();
            records.emplace(std::move(*held));
        }
        auto const runner = test::start_program({ (test::tools_dir() / "change_runner").string(), "mod-on", ids[1],
                                                    gate.string() },
            test::environment_with({ { "XDG_RUNTIME_DIR", c.runtime } }));
        std::optional<int> ended;
        while (!ended && !waits_for_a_lock(runner))
            ended = test::wait_for_exit(runner, 10ms);
        EXPECT_FALSE(ended) << "the other copy did not wait";
        if (c.apply)
            EXPECT_EQ(client_file(face), ids[0]) << "applied while the apply was held";
        else
            EXPECT_EQ(enabled_ids(), std::vector<std::string> { ids[0] }) << "switched while the records were held";
        records.reset();
        applying.reset();
        EXPECT_EQ(ended ? *ended : test::finish(runner, 60s), 0);
        EXPECT_EQ(enabled_ids(), std::vector<std::string> { ids[1] });
        EXPECT_EQ(client_file(face), ids[1]);
    }
}

// An install reads which mods of its kind are on and saves them off with its own record: while a
// switch-on elsewhere holds the records, it waits, and one sky stays on.
TEST_F(ModRecords, AnInstallWaitsWhileAnotherSwitchHoldsTheRecords)
{
    auto const ids = add_skies(2);
    set_enabled(ids[0], false);
    auto const picked = temp / "picked";
    auto const png = gfx::encode_png(gfx::RgbaImage::filled(8, 8, { 255, 0, 0, 255 }));
    ASSERT_TRUE(png);
    std::map<std::string, std::string> faces;
    for (std::string key : { "ft", "bk", "lf", "rt", "up", "dn" }) {
        test::write_file(picked / (key + ".png"), *png);
        faces[key] = (picked / (key + ".png")).string();
    }
    test::write_file(picked / "Retro" / "content" / "textures" / "a.png", "a");
    struct Case {
        char const* name;
        std::function<std::expected<mods::ApplyReport, std::string>()> install;
        char const* kind;
        bool switched_stays_on; // the sky switched on while the install waited
    };
    Case const cases[] = {
        { "own sky", [&] { return mods::create_sky_from_images("Mine", faces); }, "skybox", false },
        { "pack import", [&] { return mods::import_pack(picked / "Retro"); }, "pack", true },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        auto const before = mods::list_mods();
        auto held = mods::hold_mod_records();
        ASSERT_TRUE(held) << held.error();
        std::atomic<bool> done { false };
        std::expected<mods::ApplyReport, std::string> installed;
        std::thread installing([&] {
            installed = c.install();
            done = true;
        });
        await_lock_waits(1, done);
        EXPECT_EQ(mods::list_mods().size(), before.size()) << "installed while the records were held";
        // The switch-on the install races, made while it waits.
        auto const switched = mods::set_mod_enabled(ids[0], true);
        EXPECT_TRUE(switched) << switched.error();
        held = std::unexpected(std::string("let go"));
        installing.join();
        ASSERT_TRUE(installed) << installed.error();

        auto const after = mods::list_mods();
        ASSERT_EQ(after.size(), before.size() + 1);
        std::vector<std::string> skies_on;
        std::string added;
        for (auto const& mod : after) {
            if (mod.enabled && mod.kind == "skybox")
                skies_on.push_back(mod.id);
            if (std::ranges::find(before, mod.id, &mods::Mod::id) == before.end()) {
                added = mod.id;
                EXPECT_EQ(mod.kind, c.kind);
            }
        }
        EXPECT_EQ(skies_on, std::vector<std::string> { c.switched_stays_on ? ids[0] : added });
        set_enabled(ids[0], false);
    }
}

// A delete holds the records from its switch-off to its move: a switch-on of the same mod meanwhile
// would have the mod moved out while the client keeps its files.
TEST_F(ModRecords, ADeleteHoldsTheRecordsUntilItsModIsMovedOut)
{
    add_mod("sound-1", { { "content/sounds/ouch.ogg", "oof" } }, true, 1, "sound");
    apply();
    ASSERT_EQ(client_file("content/sounds/ouch.ogg"), "oof");
    auto lock = mods::lock_apply();
    ASSERT_TRUE(lock) << lock.error();
    std::optional<platform::LockFile> applying(std::move(*lock));

    std::atomic<bool> deleted { false };
    mods::CommandResult deletion;
    std::thread deleting([&] {
        deletion = mods::mod_delete("sound-1");
        deleted = true;
    });
    await_lock_waits(1, deleted); // the delete, switched off, waits for the apply
    EXPECT_FALSE(record("sound-1").enabled);
    std::atomic<bool> switched { false };
    std::expected<mods::ApplyReport, std::string> switching_on;
    std::thread switching([&] {
        switching_on = mods::set_mod_enabled("sound-1", true);
        switched = true;
    });
    await_lock_waits(2, switched);
    EXPECT_FALSE(record("sound-1").enabled) << "switched on while its delete was under way";
    applying.reset();
    deleting.join();
    switching.join();

    ASSERT_TRUE(deletion) << deletion.error();
    ASSERT_FALSE(switching_on);
    EXPECT_EQ(switching_on.error(), "Mod not found");
    EXPECT_TRUE(std::filesystem::exists(data / "removed-mods" / "sound-1" / "mod.json"));
    EXPECT_EQ(client_file("content/sounds/ouch.ogg"), "stock ouch");
}

// A lock file that cannot be used refuses the change in the player's words and changes nothing.
TEST_F(ModRecords, ALockFileThatCannotBeUsedIsToldInThePlayersWords)
{
    auto const ids = add_skies(2);
    auto const lock_file = data / "mod-records.lock";
    struct Case {
        char const* name;
        void (*arrange)(std::filesystem::path const& place, std::filesystem::path const& elsewhere);
    };
    Case const cases[] = {
        { "a folder in its place",
            [](auto const& place, auto const&) { std::filesystem::create_directories(place / "inside"); } },
        { "a link in its place",
            [](auto const& place, auto const& elsewhere) { std::filesystem::create_symlink(elsewhere, place); } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(lock_file);
        c.arrange(lock_file, temp / "elsewhere.lock");
        auto const switched = mods::set_mod_enabled(ids[1], true);
        ASSERT_FALSE(switched);
        EXPECT_EQ(switched.error(),
            "Vask couldn't use its lock file " + lock_file.string()
                + ", which keeps two copies of Vask from changing your mods at once: something else stands at that "
                  "name. Move it out of the data folder and try again.");
        EXPECT_EQ(enabled_ids(), std::vector<std::string> { ids[0] });
        EXPECT_FALSE(std::filesystem::exists(temp / "elsewhere.lock"));
    }
}

} // namespace
