#include "platform/linux/processes/process_table.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

constexpr std::uint32_t ME = 1000;
constexpr std::uint32_t SOMEONE_ELSE = 1001;
constexpr char const* CLIENT = "RobloxPlayerBeta.exe";

// One process as its folder below /proc shows it. `exe` empty stands for a link that cannot be
// read (another user's process, a kernel thread).
struct FakeProcess {
    std::uint32_t uid = ME;
    std::string exe;
    std::string argv0;
    std::uint64_t start = 1;
    char state = 'S';
    // The kernel's command name: the executable's name cut to 15 characters, unless renamed.
    std::string command;
    bool kernel_thread = false;
};

FakeProcess mine(std::string exe, std::string argv0, std::uint64_t start = 1)
{
    FakeProcess process;
    process.exe = std::move(exe);
    process.argv0 = std::move(argv0);
    process.start = start;
    return process;
}

// Another user's process, whose executable link cannot be read.
FakeProcess theirs(std::uint32_t uid, std::string argv0, std::uint64_t start = 1)
{
    FakeProcess process;
    process.uid = uid;
    process.argv0 = std::move(argv0);
    process.start = start;
    return process;
}

class ProcessTable : public ::testing::Test {
protected:
    test::TempDir proc;
    platform::detail::ProcessTable table { proc.path(), ME };

    std::filesystem::path folder(std::uint32_t pid) const { return proc / std::to_string(pid); }

    static void write_into(std::filesystem::path const& at, std::uint32_t pid, FakeProcess const& process)
    {
        std::filesystem::create_directories(at);
        auto command = process.command;
        if (command.empty())
            command = std::filesystem::path(process.exe.empty() ? process.argv0 : process.exe).filename().string().substr(0, 15);
        // Fields 3 to 22, the start time last.
        std::string stat = std::to_string(pid) + " (" + command + ") " + process.state;
        for (int field = 4; field < 22; ++field)
            stat += field == 9 ? (process.kernel_thread ? " 2129984" : " 4194560") : " 0";
        stat += " " + std::to_string(process.start) + " 0 0\n";
        test::write_file(at / "stat", stat);
        std::string const state = process.state == 'Z' ? "Z (zombie)" : "S (sleeping)";
        test::write_file(at / "status",
            "Name:\t" + command + "\nState:\t" + state + "\nUid:\t" + std::to_string(process.uid) + "\t"
                + std::to_string(process.uid) + "\t0\t0\n");
        test::write_file(at / "cmdline", process.argv0 + std::string(1, '\0') + "--flag" + std::string(1, '\0'));
        std::filesystem::remove(at / "exe");
        if (!process.exe.empty())
            std::filesystem::create_symlink(process.exe, at / "exe");
    }

    // Changes the process in its folder, as an exec, a rename or an end that is not reaped does.
    void change(std::uint32_t pid, FakeProcess const& process) { write_into(folder(pid), pid, process); }

    // A process under an id no process holds, or the next process under an id whose process has
    // ended: a folder of its own, so with an inode of its own.
    void start(std::uint32_t pid, FakeProcess const& process)
    {
        auto const fresh = proc / (".new-" + std::to_string(pid));
        write_into(fresh, pid, process);
        std::filesystem::remove_all(folder(pid));
        std::filesystem::rename(fresh, folder(pid));
    }

    void end(std::uint32_t pid) { std::filesystem::remove_all(folder(pid)); }

    std::optional<platform::ProcessInfo> listed(std::uint32_t pid)
    {
        for (auto& process : table.running())
            if (process.pid == pid)
                return process;
        return std::nullopt;
    }

    bool client_of_mine_runs()
    {
        auto const list = table.running();
        return std::ranges::any_of(list, [](auto const& p) { return p.uid == ME && p.name == CLIENT; });
    }
};

TEST_F(ProcessTable, ReadsInFullOnlyProcessesItHasNotSeenAndDropsThoseThatEnded)
{
    start(1, theirs(0, "/sbin/init"));
    // Kernel threads belong to root, which may be the user; they have no program and no name.
    auto kernel_thread = theirs(ME, "");
    kernel_thread.command = "kworker/0:1";
    kernel_thread.kernel_thread = true;
    start(2, kernel_thread);
    start(300, mine("/usr/bin/bash", "bash"));
    start(301, theirs(SOMEONE_ELSE, "/usr/bin/python3"));

    auto names = [](std::vector<platform::ProcessInfo> const& list) {
        std::vector<std::pair<std::uint32_t, std::string>> named;
        for (auto const& p : list)
            named.emplace_back(p.pid, p.name);
        return named;
    };
    auto const first = names(table.running());
    EXPECT_EQ(table.last_full_reads(), 4u);
    // The kernel thread is never listed.
    EXPECT_EQ(first, (std::vector<std::pair<std::uint32_t, std::string>> { { 1, "init" }, { 300, "bash" }, { 301, "python3" } }));

    // Kernel threads rename themselves as they take up work; that is not read.
    kernel_thread.command = "kworker/0:1-events";
    change(2, kernel_thread);
    EXPECT_EQ(names(table.running()), first);
    EXPECT_EQ(table.last_full_reads(), 0u);

    start(302, mine("/opt/game/" + std::string(CLIENT), CLIENT));
    end(301);
    auto const later = table.running();
    EXPECT_EQ(table.last_full_reads(), 1u);
    ASSERT_EQ(later.size(), 3u);
    EXPECT_EQ(later.back().pid, 302u);
    EXPECT_EQ(later.back().name, CLIENT);
    EXPECT_FALSE(listed(301));
    EXPECT_TRUE(client_of_mine_runs());
    end(302);
    EXPECT_FALSE(client_of_mine_runs());
}

TEST_F(ProcessTable, AnIdTakenOverByAnotherProcessIsReadAfresh)
{
    auto const my_client = mine("/opt/game/" + std::string(CLIENT), CLIENT, 50);
    auto const their_client = theirs(SOMEONE_ELSE, CLIENT, 90);
    auto const my_editor = mine("/usr/bin/editor", "editor", 90);
    struct Case {
        char const* what;
        FakeProcess before;
        FakeProcess after;
        bool client_after;
    };
    Case const cases[] = {
        { "my client's id taken by another user's client", my_client, their_client, false },
        { "my client's id taken by another program of mine", my_client, my_editor, false },
        { "another user's client's id taken by mine", their_client, my_client, true },
        { "another program's id taken by my client", my_editor, my_client, true },
    };
    std::uint32_t pid = 400;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        start(++pid, c.before);
        (void)table.running();
        start(pid, c.after);
        EXPECT_EQ(client_of_mine_runs(), c.client_after);
        auto const seen = listed(pid);
        ASSERT_TRUE(seen);
        EXPECT_EQ(seen->uid, c.after.uid);
        end(pid);
    }
}

TEST_F(ProcessTable, SeesMyProcessesChangeInPlace)
{
    auto const wrapper = mine("/usr/bin/bash", "/usr/bin/bash", 70);
    auto const execed = mine("/opt/game/" + std::string(CLIENT), CLIENT, 70);
    // Wine starts in its loader and names the Windows program in argv[0] once it has loaded it;
    // the command name need not change.
    auto const loading = mine("/usr/lib/wine/wine64-preloader", "wine64-preloader", 70);
    FakeProcess loaded = loading;
    loaded.argv0 = std::string("C:\\Program Files\\Roblox\\Versions\\v\\") + CLIENT;
    FakeProcess ended = execed;
    ended.state = 'Z';
    struct Case {
        char const* what;
        FakeProcess before;
        FakeProcess after;
        bool client_before;
        bool client_after;
    };
    Case const cases[] = {
        { "a script that execs the client", wrapper, execed, false, true },
        { "Wine naming the program it loaded", loading, loaded, false, true },
        { "a client that ended and is not reaped yet", execed, ended, true, false },
    };
    std::uint32_t pid = 500;
    for (auto const& c : cases) {
        SCOPED_TRACE(c.what);
        start(++pid, c.before);
        EXPECT_EQ(client_of_mine_runs(), c.client_before);
        change(pid, c.after);
        EXPECT_EQ(client_of_mine_runs(), c.client_after);
        EXPECT_EQ(client_of_mine_runs(), c.client_after);
        end(pid);
    }
}

TEST_F(ProcessTable, AFolderThatCannotBeListedListsNothing)
{
    start(600, mine("/usr/bin/bash", "bash"));
    EXPECT_EQ(table.running().size(), 1u);
    std::filesystem::remove_all(proc.path());
    EXPECT_TRUE(table.running().empty());
    std::filesystem::create_directories(proc.path());
}

} // namespace
