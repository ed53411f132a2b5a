/*
 * Checks process listing, program starts and link opening against real child processes. Most tests
 * run a fake client, a program that records its arguments, folder, descriptors and streams in
 * record.json; the fixture names that file in an environment variable the child inherits. A test
 * starts the program, waits for the record, compares it with the request and stops the process.
 * Copies of the same program under other names act as Wine, its loader or xdg-open, with PATH
 * narrowed to the folder that holds them.
 */
#include "platform/linux/files/exe_link.h"
#include "platform/link_opener.h"
#include "platform/own_executable.h"
#include "platform/process_list.h"
#include "platform/process_start.h"
#include "support/env_guard.h"
#include "support/fake_client.h"
#include "support/pe_builder.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The process as the whole list shows it; looking the one id up must say the same.
std::optional<platform::ProcessInfo> find_pid(pid_t pid)
{
    auto const& list = platform::system_process_list();
    std::optional<platform::ProcessInfo> listed;
    for (auto const& process : list.running())
        if (process.pid == static_cast<std::uint32_t>(pid))
            listed = process;
    auto const found = list.find(static_cast<std::uint32_t>(pid));
    // Both ways must agree on absence too, so a lookup that finds a process the list leaves out
    // fails here.
    EXPECT_EQ(found.has_value(), listed.has_value());
    if (found && listed) {
        EXPECT_EQ(found->name, listed->name);
        EXPECT_EQ(found->uid, listed->uid);
    }
    return listed;
}

// Starts the request and waits for the started program's record, or returns nothing if the start
// itself fails. The record has one fixed path, so a test that starts several programs in turn must
// remove the old file before each call.
std::optional<test::FakeClientRecord> start_and_wait(test::TempDir const& temp, platform::StartRequest const& request)
{
    auto started = platform::system_process_starter().start(request);
    EXPECT_TRUE(started) << (started ? "" : started.error().message());
    if (!started)
        return std::nullopt;
    return test::wait_for_record(temp / "record.json");
}

class ProcessStart : public ::testing::Test {
protected:
    test::TempDir temp;
    test::EnvGuard env;
    void SetUp() override { env.set("VASK_FAKE_CLIENT_RECORD", (temp / "record.json").string()); }
};

TEST(ProcessList, NamesOurOwnProcessByItsExecutable)
{
    auto const self = find_pid(::getpid());
    ASSERT_TRUE(self);
    EXPECT_EQ(self->name, platform::own_executable()->filename().string());
    EXPECT_EQ(self->uid, ::getuid());
}

TEST(ProcessList, LeavesOutZombies)
{
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0)
        ::_exit(0);
    // Until it is reaped the ended child is a zombie.
    siginfo_t info {};
    // WNOWAIT waits for the child's end but leaves it unreaped, so it is certain to be a zombie
    // while the list is read.
    ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_FALSE(find_pid(child));
    ::waitpid(child, nullptr, 0);
}

TEST_F(ProcessStart, NamesAReplacedProgramByItsPathAsItWas)
{
    // The kernel adds " (deleted)" to the executable link of a program whose file was replaced.
    auto const program = temp / "vask";
    std::filesystem::copy_file(test::fake_client_program(), program);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char* argv[] = { const_cast<char*>(program.c_str()), nullptr };
        ::execv(program.c_str(), argv);
        ::_exit(127);
    }
    // The record shows that the exec has happened. Removing the file before that could make execv
    // fail, and no process would be left to look at.
    auto record = test::wait_for_record(temp / "record.json");
    std::filesystem::remove(program);
    auto const link = "/proc/" + std::to_string(child) + "/exe";
    // The link is read raw as well, to prove that the kernel did add its suffix and that the clean
    // name below is the reader's work.
    auto const raw = std::filesystem::read_symlink(link).string();
    auto const named = platform::detail::read_exe_link(link);
    auto const listed = find_pid(child);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    // The checks wait until the child is killed and reaped, since a failing ASSERT returns at once
    // and would leave it running.
    ASSERT_TRUE(record);
    EXPECT_EQ(raw, program.string() + " (deleted)");
    EXPECT_EQ(named, program.string());
    ASSERT_TRUE(listed);
    EXPECT_EQ(listed->name, "vask");
}

TEST_F(ProcessStart, NamesWineProgramsByTheirWindowsPath)
{
    // Under Wine the executable is Wine's loader; argv[0] holds the Windows program's path.
    auto const loader = temp / "wine64-preloader";
    // The copy's file name is what marks the process as Wine's loader; its contents are still the
    // fake client.
    std::filesystem::copy_file(test::fake_client_program(), loader);
    pid_t const child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        char argv0[] = "C:\\Program Files (x86)\\Roblox\\Versions\\v\\RobloxPlayerBeta.exe";
        char* argv[] = { argv0, nullptr };
        ::execv(loader.c_str(), argv);
        ::_exit(127);
    }
    auto record = test::wait_for_record(temp / "record.json");
    ASSERT_TRUE(record);
    auto const seen = find_pid(child);
    ::kill(child, SIGTERM);
    ::waitpid(child, nullptr, 0);
    ASSERT_TRUE(seen);
    // The name is what follows the last backslash of argv[0], not the loader's own file name.
    EXPECT_EQ(seen->name, "RobloxPlayerBeta.exe");
}

TEST_F(ProcessStart, StartsWithOneArgumentInTheWorkingFolderAndKeepsTheFullName)
{
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    // Blanks, quotes, a command substitution and backticks would be split or run if a shell saw
    // them. They must arrive as one unchanged argument, and no file x may appear in the working
    // folder, which is checked at the end.
    auto const argument = std::string("roblox://a b\"c' $(touch x) `y`");
    auto record = start_and_wait(temp, { exe, exe.parent_path(), argument, platform::PriorityClass::Normal });
    ASSERT_TRUE(record);
    EXPECT_EQ(record->argv, (std::vector<std::string> { exe.string(), argument }));
    EXPECT_EQ(std::filesystem::path(record->cwd), exe.parent_path());
    auto const seen = find_pid(record->pid);
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->name, "RobloxPlayerBeta.exe");
    // Stopping it is enough: the starter reaps it, so it leaves the process table.
    EXPECT_TRUE(test::stop_process(record->pid));
    EXPECT_FALSE(std::filesystem::exists(exe.parent_path() / "x"));
}

TEST_F(ProcessStart, PassesNoArgumentWhenThereIsNone)
{
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    auto record = start_and_wait(temp, { exe, temp.path(), std::nullopt, platform::PriorityClass::Normal });
    ASSERT_TRUE(record);
    // With no argument given, argv holds just the program, not an empty string after it.
    EXPECT_EQ(record->argv, (std::vector<std::string> { exe.string() }));
    EXPECT_EQ(std::filesystem::path(record->cwd), temp.path());
    EXPECT_TRUE(test::stop_process(record->pid));
}

TEST_F(ProcessStart, MapsThePriorityClassToANiceValue)
{
    struct Case {
        platform::PriorityClass priority;
        int nice;
    };
    // The values are steps from this process's own nice value, not absolute ones: run at nice 0,
    // High gives -10, and run at nice 5 it gives -5.
    Case const cases[] = { { platform::PriorityClass::Normal, 0 }, { platform::PriorityClass::AboveNormal, -5 },
        { platform::PriorityClass::High, -10 } };
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    int const own_nice = ::getpriority(PRIO_PROCESS, 0);
    for (auto const& c : cases) {
        SCOPED_TRACE(c.nice);
        // Without this the wait could return the record of the previous case's process.
        std::filesystem::remove(temp / "record.json");
        auto record = start_and_wait(temp, { exe, temp.path(), std::nullopt, c.priority });
        ASSERT_TRUE(record);
        // Raising priority needs privileges; without them the start goes ahead at our own value.
        if (::geteuid() == 0 || c.nice == 0)
            EXPECT_EQ(record->nice, own_nice + c.nice);
        else
            EXPECT_TRUE(record->nice == own_nice || record->nice == own_nice + c.nice);
        EXPECT_TRUE(test::stop_process(record->pid));
    }
    // The priority must be changed for the child alone; the starting process keeps its own.
    EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), own_nice);
}

TEST_F(ProcessStart, KeepsOurDescriptorsFromTheChild)
{
    // Deliberately without close-on-exec, and high enough that the child's own descriptors
    // do not take its number.
    int const null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // F_DUPFD takes the lowest free number from 200 up and leaves close-on-exec off, so a plain
    // fork and exec would hand this descriptor on.
    int const leaked = ::fcntl(null, F_DUPFD, 200);
    ::close(null);
    ASSERT_GE(leaked, 200);
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    auto record = start_and_wait(temp, { exe, temp.path(), std::nullopt, platform::PriorityClass::Normal });
    ::close(leaked);
    ASSERT_TRUE(record);
    // The variable still holds the number, though the descriptor was closed after the start.
    EXPECT_EQ(std::count(record->fds.begin(), record->fds.end(), leaked), 0);
    EXPECT_TRUE(test::stop_process(record->pid));
}

TEST_F(ProcessStart, RunsPeFilesThroughWine)
{
    // A "wine" of our own on the PATH records how it was called.
    auto const bin = temp / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(test::fake_client_program(), bin / "wine");
    // PATH holds this folder alone, so a Wine installed on the machine cannot be picked up
    // instead.
    env.set("PATH", bin.string());
    auto const pe = temp / "Versions" / "v" / "RobloxPlayerBeta.exe";
    // The file needs real PE contents, as the starter has to tell it from a Linux program.
    test::write_file(pe, test::build_pe());
    auto record = start_and_wait(temp, { pe, pe.parent_path(), "roblox://x", platform::PriorityClass::Normal });
    ASSERT_TRUE(record);
    // Wine is called by its bare name, with the program's Linux path first and the link after it
    // as a separate argument.
    EXPECT_EQ(record->argv, (std::vector<std::string> { "wine", pe.string(), "roblox://x" }));
    EXPECT_EQ(std::filesystem::path(record->cwd), pe.parent_path());
    EXPECT_TRUE(test::stop_process(record->pid));
}

TEST_F(ProcessStart, SaysWhenWineIsMissingForAPeFile)
{
    auto const empty = temp / "bin";
    std::filesystem::create_directories(empty);
    // The folder exists but is empty, so the search for wine runs and finds nothing.
    env.set("PATH", empty.string());
    auto const pe = temp / "Versions" / "v" / "RobloxPlayerBeta.exe";
    test::write_file(pe, test::build_pe());
    auto& starter = platform::system_process_starter();
    // Found before any start: what the status tells the player.
    EXPECT_EQ(starter.start_obstacle(pe), platform::wine_not_found());
    // The start fails with the same error as the check before it, so both can be told to the
    // player in the same words.
    auto started = starter.start({ pe, pe.parent_path(), std::nullopt });
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error(), platform::wine_not_found());
    EXPECT_NE(started.error().message().find("Wine was not found"), std::string::npos);

    // A Linux program needs no Wine; with a wine on the PATH a Windows one does not lack it.
    EXPECT_EQ(starter.start_obstacle(test::fake_client_program()), std::nullopt);
    // The same starter is asked again after wine appears, so an earlier failed search must not be
    // remembered.
    std::filesystem::copy_file(test::fake_client_program(), empty / "wine");
    EXPECT_EQ(starter.start_obstacle(pe), std::nullopt);
}

TEST_F(ProcessStart, GivesABackgroundStartNullStreamsAndOnlyThem)
{
    // Tells what one of this process's own descriptors points to, which is what an inheriting
    // child should report for the same number.
    auto own_stream = [](int fd) { return std::filesystem::read_symlink("/proc/self/fd/" + std::to_string(fd)).string(); };
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    struct Case {
        platform::StandardStreams streams;
        std::vector<std::string> expected;
    };
    Case const cases[] = {
        { platform::StandardStreams::Inherited, { own_stream(0), own_stream(1), own_stream(2) } },
        { platform::StandardStreams::Discarded, { "/dev/null", "/dev/null", "/dev/null" } },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.streams));
        std::filesystem::remove(temp / "record.json");
        auto record = start_and_wait(
            temp, { exe, temp.path(), std::nullopt, platform::PriorityClass::Normal, c.streams });
        ASSERT_TRUE(record);
        EXPECT_EQ(record->streams, c.expected);
        EXPECT_TRUE(test::stop_process(record->pid));
    }
}

TEST_F(ProcessStart, APipeInTheProgramsPlaceIsRefusedAtOnce)
{
    auto const fifo = temp / "RobloxPlayerBeta.exe";
    // Opening a FIFO to read normally blocks until someone opens it to write, and here nobody
    // does.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0700), 0);
    // The start runs on another thread so that a blocked open shows up as a timeout and does not
    // hang the test.
    auto starting = std::async(std::launch::async,
        [&] { return platform::system_process_starter().start({ fifo, temp.path(), std::nullopt }); });
    // The future from std::async waits for its thread when destroyed. Opening the write end for a
    // moment releases a reader stuck in open, so the failure can be reported.
    if (starting.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
        ::close(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK));
        FAIL() << "looking into a FIFO waited for a writer";
    }
    EXPECT_FALSE(starting.get());
}

TEST_F(ProcessStart, FindsARelativeProgramFromOurOwnFolder)
{
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    // Relative to this process's current folder, while the child is to run in the program's
    // folder. The path must therefore be resolved before the child changes folder, or it would
    // lead somewhere else.
    auto const relative = std::filesystem::relative(exe);
    ASSERT_TRUE(relative.is_relative());
    auto record = start_and_wait(temp, { relative, exe.parent_path(), std::nullopt, platform::PriorityClass::Normal });
    ASSERT_TRUE(record);
    // absolute() only puts the current folder in front, so parts such as ".." are expected to stay
    // in argv[0].
    EXPECT_EQ(record->argv, (std::vector<std::string> { std::filesystem::absolute(relative).string() }));
    EXPECT_TRUE(test::stop_process(record->pid));
}

TEST_F(ProcessStart, ReportsAProgramThatCannotStart)
{
    auto missing = platform::system_process_starter().start(
        { temp / "missing.exe", temp.path(), std::nullopt, platform::PriorityClass::Normal });
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), std::errc::no_such_file_or_directory);
    auto const exe = test::install_fake_client(temp.path(), "version-abc");
    // The program exists this time and only the working folder is missing, so the failure must
    // come back from start itself and not show up later as a child that ended.
    auto no_folder = platform::system_process_starter().start(
        { exe, temp / "gone", std::nullopt, platform::PriorityClass::Normal });
    EXPECT_FALSE(no_folder);
}

TEST_F(ProcessStart, OpensLinksInTheBackgroundWithTheAddressAsOneArgument)
{
    auto const bin = temp / "bin";
    std::filesystem::create_directories(bin);
    std::filesystem::copy_file(test::fake_client_program(), bin / "xdg-open");
    env.set("PATH", bin.string());
    // The blank, the question mark and the command substitution would not survive a shell as one
    // argument.
    std::string const address = "https://example.test/a b?c=$(touch x)";
    int const null = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    int const leaked = ::fcntl(null, F_DUPFD, 200); // without close-on-exec
    ::close(null);
    // The fake opener stays running, as an opener that runs the browser itself does.
    auto opened = platform::open_url(address, std::chrono::milliseconds(0));
    ::close(leaked);
    // The wait was zero and the opener is still running, which counts as success: only an opener
    // that has ended can report a failure.
    ASSERT_TRUE(opened);
    auto record = test::wait_for_record(temp / "record.json");
    ASSERT_TRUE(record);
    EXPECT_EQ(std::count(record->fds.begin(), record->fds.end(), leaked), 0);
    EXPECT_EQ(record->argv, (std::vector<std::string> { "xdg-open", address }));
    EXPECT_EQ(record->streams, (std::vector<std::string> { "/dev/null", "/dev/null", "/dev/null" }));
    EXPECT_TRUE(test::stop_process(record->pid));

    // The folder was never made, so the search for xdg-open has nowhere to look.
    env.set("PATH", (temp / "nothing").string());
    auto missing = platform::open_url(address);
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "Vask opens web addresses with xdg-open, which isn't installed.");
}

TEST_F(ProcessStart, TellsWhenTheOpenerCouldNotOpenTheAddress)
{
    auto const bin = temp / "bin";
    std::filesystem::create_directories(bin);
    env.set("PATH", bin.string());
    struct Case {
        int exit_code;
        std::optional<std::string> error;
    };
    Case const cases[] = {
        { 0, std::nullopt },
        // xdg-open's "no tool found": no browser it knows of, as on a box without a desktop.
        { 3, "No browser was found to open the address." },
        { 4, "The desktop's handler for web addresses couldn't open the address." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.exit_code);
        // Each case replaces the opener with a script that ends at once with the given code. The
        // shell is named by its full path and exit is built into it, so the narrowed PATH does not
        // matter.
        test::write_file(bin / "xdg-open", "#!/bin/sh\nexit " + std::to_string(c.exit_code) + "\n");
        ::chmod((bin / "xdg-open").c_str(), 0755);
        // Waited for as long as it takes: what is tested is the answer, not the time it came in.
        auto opened = platform::open_url("https://example.test/account", std::chrono::minutes(1));
        if (c.error) {
            ASSERT_FALSE(opened);
            EXPECT_EQ(opened.error(), *c.error);
        } else {
            // The message after << is evaluated only if the check fails, so error() is not called
            // on a success.
            EXPECT_TRUE(opened) << opened.error();
        }
    }
}

} // namespace
