/*
 * Forks a child that rewrites the settings without pause, kills it after a random delay and reads
 * the file back, 25 times over.
 */
#include "core/json_value.h"
#include "core/records.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <random>
#include <sys/wait.h>
#include <unistd.h>

using namespace core;

// A process killed in the middle of rewriting a state file must leave the old file or the new
// one, never an empty or half-written one.
TEST(CrashSafety, KilledWriterLeavesTheOldOrTheNewRecord)
{
    test::TempDir dir;
    test::EnvGuard env;
    env.set("APPDATA", dir.path().string());

    // The lists differ in length, 300 and 600 entries, so a mix of both records or a cut one
    // equals neither.
    Settings first;
    first.accent = "#111111";
    first.favourites.assign(300, 1);
    Settings second;
    second.accent = "#222222";
    second.favourites.assign(600, 2);
    ASSERT_TRUE(save_settings(first));
    auto const path = dir / "Vask" / "settings.json";

    // A fixed seed repeats the same delays, 0.2 to 6 ms, in every run.
    std::mt19937 random(12345);
    std::uniform_int_distribution<int> delay_us(200, 6000);
    for (int round = 0; round < 25; ++round) {
        pid_t const child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            // This loop never ends, so the child can't run on into the parent's checks.
            for (unsigned i = 0;; ++i)
                (void)save_settings(i % 2 ? first : second);
        }
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        ::kill(child, SIGKILL);
        // Waiting makes sure the child is gone before the file is read.
        int status = 0;
        ::waitpid(child, &status, 0);

        SCOPED_TRACE(round);
        auto value = json::parse_strict(test::read_file(path));
        ASSERT_TRUE(value);
        auto settings = read_settings(*value);
        ASSERT_TRUE(settings);
        EXPECT_TRUE(*settings == first || *settings == second);
    }
}
