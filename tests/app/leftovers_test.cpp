#include "app/leftovers.h"
#include "core/data_folder.h"
#include "core/records.h"
#include "core/state_files.h"
#include "platform/files.h"
#include "platform/update_installer.h"

#include "support/build_paths.h"
#include "support/child_process.h"
#include "support/env_guard.h"
#include "support/fake_process_starter.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <csignal>
#include <fcntl.h>
#include <fstream>
#include <random>
#include <set>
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
    // An earlier install's folder, let go of when its installer ended, and a player's folder of a
    // name like it.
    fs::path earlier_install;
    {
        fs::create_directories(temp / "tmp");
        test::FakeProcessStarter starter;
        ASSERT_TRUE(platform::make_update_installer(starter, temp / "tmp")->start("an earlier install"));
        earlier_install = starter.started.at(0).working_folder;
    }
    test::write_file(temp / "tmp" / "vask-update-2024-05" / "photo.jpg", "the player's");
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
    EXPECT_FALSE(fs::exists(earlier_install));
    EXPECT_EQ(test::read_file(temp / "tmp" / "vask-update-2024-05" / "photo.jpg"), "the player's");
}

// Sandboxed starts run in pid namespaces of their own, where every run has the same process id.
// Writers killed there leave temporaries whose names all carry that id, which a live process may
// carry too; the next start removes every one of them all the same, since none is held.
TEST(EarlierLeftovers, WritersKilledInTheirOwnPidNamespacesLeaveNothingAtTheNextStart)
{
    test::TempDir temp;
    test::EnvGuard env;
    env.set("APPDATA", (temp / "AppData").string());
    auto const data = temp / "AppData" / "Vask";
    auto const writer = (test::tools_dir() / "settings_writer").string();
    std::mt19937 random(11);
    std::uniform_int_distribution<int> delay_us(0, 2000);
    auto const temporaries = [&] {
        std::set<std::string> found;
        for (auto const& entry : fs::directory_iterator(data)) {
            auto const name = entry.path().filename().string();
            if (name.starts_with("settings.") && name.ends_with(".tmp"))
                found.insert(name);
        }
        return found;
    };
    std::set<std::string> left;
    for (int round = 0; round < 3; ++round) {
        int out[2];
        ASSERT_EQ(::pipe2(out, O_CLOEXEC), 0);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        char const* const argv[] = { "unshare", "--pid", "--fork", "--kill-child", writer.c_str(), nullptr };
        pid_t child = 0;
        ASSERT_EQ(::posix_spawnp(&child, "unshare", &actions, nullptr, const_cast<char* const*>(argv), environ), 0);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        char ready[6] = {};
        bool const started = ::read(out[0], ready, sizeof ready) == static_cast<ssize_t>(sizeof ready);
        ::close(out[0]);
        // The writer, as this namespace numbers it.
        std::ifstream children("/proc/" + std::to_string(child) + "/task/" + std::to_string(child) + "/children");
        pid_t writer_id = 0;
        children >> writer_id;
        // Stopped at random moments until one stop finds it half-way through a save, and killed there.
        bool found = false;
        for (int stop = 0; started && writer_id > 0 && stop < 20000 && !found; ++stop) {
            ::usleep(static_cast<useconds_t>(delay_us(random)));
            if (::kill(writer_id, SIGSTOP) != 0)
                break;
            // A stopped process still holds what it holds, and its state shows once it has stopped.
            for (int wait = 0; wait < 1000; ++wait) {
                std::ifstream stat("/proc/" + std::to_string(writer_id) + "/stat");
                std::string text((std::istreambuf_iterator<char>(stat)), {});
                auto const state = text.find(") ");
                if (state == std::string::npos || text[state + 2] == 'T')
                    break;
                ::usleep(100);
            }
            found = temporaries().size() > left.size();
            if (!found)
                ::kill(writer_id, SIGCONT);
        }
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
        if (!started)
            GTEST_SKIP() << "this machine starts no process in a pid namespace of its own";
        ASSERT_GT(writer_id, 0);
        ASSERT_TRUE(found) << "no stop found the writer half-way through a save";
        // The writer goes with unshare, and with it its hold; its temporaries stay until a sweep.
        for (int wait = 0; wait < 500 && ::kill(writer_id, 0) == 0; ++wait)
            ::usleep(10'000);
        left = temporaries();
    }
    ASSERT_FALSE(left.empty()) << "no kill left a temporary";
    // All of one process id: the first in each namespace.
    EXPECT_EQ(left.begin()->substr(0, left.begin()->find('-')), left.rbegin()->substr(0, left.rbegin()->find('-')));

    app::remove_earlier_leftovers(temp / "tmp");
    for (auto const& entry : fs::directory_iterator(data))
        EXPECT_FALSE(entry.path().filename().string().ends_with(".tmp")) << entry.path();
    EXPECT_EQ(core::load_settings().favourites.size(), 20000u);
}

// A copy of the program that is writing a file now holds its temporary sibling for as long as it
// writes: the sweep of a copy starting meanwhile leaves it, and the write ends as it would alone.
TEST(EarlierLeftovers, ATemporaryALiveWriterHoldsSurvivesTheSweep)
{
    test::TempDir temp;
    test::EnvGuard env;
    env.set("APPDATA", (temp / "AppData").string());
    auto const data = temp / "AppData" / "Vask";
    std::string const written = "{\n  \"accent\": \"#112233\"\n}";
    int staged[2];
    int resume[2];
    ASSERT_EQ(::pipe(staged), 0);
    ASSERT_EQ(::pipe(resume), 0);
    pid_t const writer = ::fork();
    if (writer == 0) {
        ::close(staged[0]);
        ::close(resume[1]);
        // Half-way through the write: the temporary holds its bytes, and the writer waits there.
        platform::FillFile const fill = [&](int fd) -> std::expected<void, std::error_code> {
            if (auto bytes = platform::write_all(fd, written); !bytes)
                return bytes;
            char go = 0;
            if (::write(staged[1], "s", 1) != 1 || ::read(resume[0], &go, 1) != 1)
                return std::unexpected(std::make_error_code(std::errc::interrupted));
            return {};
        };
        auto const replaced = core::replace_file(core::data_file("settings.json"), fill, core::unchecked_file());
        ::_exit(replaced ? 0 : 1);
    }
    ::close(staged[1]);
    ::close(resume[0]);
    char byte = 0;
    ASSERT_EQ(::read(staged[0], &byte, 1), 1) << "the writer did not reach its temporary";
    auto const pid = std::to_string(writer);
    auto const temporaries = temporaries_of(data, pid);
    ASSERT_EQ(temporaries.size(), 1u);

    app::remove_earlier_leftovers(temp / "tmp");
    EXPECT_EQ(temporaries_of(data, pid), temporaries);
    ASSERT_EQ(::write(resume[1], "g", 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(writer, &status, 0), writer);
    ::close(staged[0]);
    ::close(resume[1]);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the writer's move failed";
    EXPECT_EQ(test::read_file(data / "settings.json"), written);
    EXPECT_TRUE(temporaries_of(data, pid).empty());
}

} // namespace
