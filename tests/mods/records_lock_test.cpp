#include "mods/mod_operations.h"
#include "mods/records_lock.h"

#include "mods_fixture.h"
#include "support/build_paths.h"
#include "support/program_run.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <latch>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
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

// Whether `pid` waits for a file lock (a blocked request is listed with "->" in /proc/locks).
bool waits_for_a_lock(pid_t pid)
{
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, arrow, type, mode, access, holder;
        fields >> number >> arrow >> type >> mode >> access >> holder;
        if (arrow == "->" && type == "FLOCK" && holder == std::to_string(pid))
            return true;
    }
    return false;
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

} // namespace
