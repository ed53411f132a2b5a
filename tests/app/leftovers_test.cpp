#include "app/leftovers.h"
#include "core/records.h"

#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <random>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

std::vector<std::string> temporaries_of(fs::path const& folder, std::string const& pid)
{
    std::vector<std::string> names;
    for (auto const& entry : fs::directory_iterator(folder)) {
        auto const name = entry.path().filename().string();
        if (name.find("." + pid + "-") != std::string::npos && name.ends_with(".tmp"))
            names.push_back(name);
    }
    return names;
}

// A writer killed while it replaces a state file leaves its temporary sibling; the next start
// removes it, and what earlier updates left, but never what a copy running now is writing.
TEST(EarlierLeftovers, GoAtTheNextStartButThoseOfARunningCopyStay)
{
    test::TempDir temp;
    test::EnvGuard env;
    env.set("APPDATA", (temp / "AppData").string());
    auto const data = temp / "AppData" / "Vask";
    // The writer is stopped at random moments until one stop finds it half-way through a write,
    // and killed there (bounded).
    std::mt19937 random(7);
    std::uniform_int_distribution<int> delay_us(0, 2000);
    std::string killed;
    auto const writer = (test::tools_dir() / "settings_writer").string();
    int out[2];
    ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    char* const argv[] = { const_cast<char*>(writer.c_str()), nullptr };
    pid_t child = 0;
    ASSERT_EQ(::posix_spawn(&child, writer.c_str(), &actions, nullptr, argv, environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    char ready[6] = {};
    bool const started = ::read(out[0], ready, sizeof ready) == static_cast<ssize_t>(sizeof ready);
    ::close(out[0]);
    for (int stop = 0; started && stop < 20000 && killed.empty(); ++stop) {
        ::usleep(static_cast<useconds_t>(delay_us(random)));
        int status = 0;
        if (::kill(child, SIGSTOP) != 0 || ::waitpid(child, &status, WUNTRACED) != child || !WIFSTOPPED(status))
            break;
        if (!temporaries_of(data, std::to_string(child)).empty())
            killed = std::to_string(child);
        else
            ::kill(child, SIGCONT);
    }
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(started) << "the writer did not start";
    ASSERT_FALSE(killed.empty()) << "no kill left a temporary";

    // What copies running now hold stays, whatever process id their names carry (in pid namespaces
    // every copy may carry the same, this one's own included).
    auto const self = std::to_string(::getpid());
    test::write_file(data / ("perf." + self + "-3.tmp"), "being written");
    test::write_file(data / "mods" / "pack-1" / ("mod." + self + "-4.tmp"), "cut short");
    test::write_file(data / "mods" / "pack-1" / ("mod." + self + "-5.tmp"), "being written");
    test::write_file(data / "notes.tmp", "not ours");
    test::write_file(temp / "tmp" / ("vask-update-17-" + self) / "vask-update", "an earlier install");
    test::WaitingChild writing_perf({}, data / ("perf." + self + "-3.tmp"));
    test::WaitingChild writing_mod({}, data / "mods" / "pack-1" / ("mod." + self + "-5.tmp"));

    app::remove_earlier_leftovers(temp / "tmp");
    EXPECT_TRUE(temporaries_of(data, killed).empty());
    // The state file itself is whole: one of the two versions the writer alternated between.
    EXPECT_EQ(core::load_settings().favourites.size(), 20000u);
    EXPECT_TRUE(fs::exists(data / ("perf." + self + "-3.tmp")));
    EXPECT_FALSE(fs::exists(data / "mods" / "pack-1" / ("mod." + self + "-4.tmp")));
    EXPECT_TRUE(fs::exists(data / "mods" / "pack-1" / ("mod." + self + "-5.tmp")));
    EXPECT_TRUE(fs::exists(data / "notes.tmp"));
    EXPECT_FALSE(fs::exists(temp / "tmp" / ("vask-update-17-" + self)));
}

} // namespace
