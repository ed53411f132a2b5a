#include "platform/app_closer.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <set>
#include <spawn.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace {

using namespace std::chrono_literals;

// The system's process list narrowed to the processes the test names, so that nothing else on
// the machine can be asked to close.
struct OnlyThese final : platform::ProcessList {
    std::set<std::uint32_t> pids;
    std::vector<platform::ProcessInfo> running() const override
    {
        auto all = platform::system_process_list().running();
        std::erase_if(all, [this](auto const& process) { return !pids.contains(process.pid); });
        return all;
    }
};

// Children that run a copy of "sleep" under a name of the test's choosing.
class Children {
public:
    explicit Children(std::filesystem::path folder)
        : m_folder(std::move(folder))
    { }
    ~Children()
    {
        for (pid_t pid : m_pids) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    pid_t start(std::string const& name)
    {
        auto const program = m_folder / name;
        if (!std::filesystem::exists(program))
            std::filesystem::copy_file("/bin/sleep", program);
        std::string path = program.string();
        char seconds[] = "30";
        char* argv[] = { path.data(), seconds, nullptr };
        pid_t pid = -1;
        if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argv, environ) != 0)
            return -1;
        m_pids.push_back(pid);
        return pid;
    }

    // How the child ended: the signal that ended it, 0 for another end, or none while it runs
    // after `patience`.
    std::optional<int> ending(pid_t pid, std::chrono::milliseconds patience)
    {
        auto const deadline = std::chrono::steady_clock::now() + patience;
        while (true) {
            int status = 0;
            if (::waitpid(pid, &status, WNOHANG) == pid) {
                std::erase(m_pids, pid);
                return WIFSIGNALED(status) ? WTERMSIG(status) : 0;
            }
            if (std::chrono::steady_clock::now() > deadline)
                return std::nullopt;
            std::this_thread::sleep_for(10ms);
        }
    }

private:
    std::filesystem::path m_folder;
    std::vector<pid_t> m_pids;
};

bool listed_as(pid_t pid, std::string const& name)
{
    for (int tries = 0; tries < 100; ++tries) {
        auto const process = platform::system_process_list().find(static_cast<std::uint32_t>(pid));
        if (process && process->name == name)
            return true;
        std::this_thread::sleep_for(10ms);
    }
    return false;
}

TEST(AppCloser, AsksTheUsersProcessesOfThatNameToClose)
{
    test::TempDir dir;
    Children children(dir.path());
    pid_t const game = children.start("my game.exe");
    pid_t const other = children.start("other.exe");
    ASSERT_GT(game, 0);
    ASSERT_GT(other, 0);
    ASSERT_TRUE(listed_as(game, "my game.exe"));
    ASSERT_TRUE(listed_as(other, "other.exe"));
    OnlyThese ours;
    ours.pids = { static_cast<std::uint32_t>(game), static_cast<std::uint32_t>(other) };

    // Another user's process of that name is left alone.
    platform::app_closer_for(ours, platform::current_user_id() + 1)->close_named("my game.exe");
    EXPECT_EQ(children.ending(game, 200ms), std::nullopt);

    platform::app_closer_for(ours, platform::current_user_id())->close_named("MY GAME.exe");
    EXPECT_EQ(children.ending(game, 5s), SIGTERM);
    EXPECT_EQ(children.ending(other, 100ms), std::nullopt);
}

TEST(AppCloser, NeverClosesTheGameClientThisProgramOrAnEmptyName)
{
    test::TempDir dir;
    Children children(dir.path());
    pid_t const client = children.start("RobloxPlayerBeta.exe");
    ASSERT_GT(client, 0);
    ASSERT_TRUE(listed_as(client, "RobloxPlayerBeta.exe"));
    auto const self = platform::system_process_list().find(static_cast<std::uint32_t>(::getpid()));
    ASSERT_TRUE(self);

    static volatile std::sig_atomic_t terminated = 0;
    struct sigaction catcher { };
    catcher.sa_handler = [](int) { terminated = 1; };
    struct sigaction previous { };
    ASSERT_EQ(::sigaction(SIGTERM, &catcher, &previous), 0);

    OnlyThese ours;
    ours.pids = { static_cast<std::uint32_t>(client), static_cast<std::uint32_t>(::getpid()) };
    auto const closer = platform::app_closer_for(ours, platform::current_user_id());
    closer->close_named("robloxplayerbeta.exe");
    closer->close_named(self->name);
    closer->close_named("");
    std::this_thread::sleep_for(100ms);
    ::sigaction(SIGTERM, &previous, nullptr);

    EXPECT_EQ(terminated, 0);
    EXPECT_EQ(children.ending(client, 100ms), std::nullopt);
}

} // namespace
