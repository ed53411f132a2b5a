/*
 * Runs change_runner as a child process with a preloaded library that counts its file-system
 * steps, and repeats the run so that each step in turn is the one killed or made to fail.
 * `run_change` builds the child's environment and arguments, waits for it, and reads the outcome
 * back from files in the run's home. `at_every_step` takes the number of steps from one full run,
 * then goes through them in batches: the runs go side by side, their checks one after another with
 * this process's own variables pointed at the home in question. The public functions above it
 * differ in the run and the check they hand over. `HomeElsewhere` is separate from these and
 * copies a home's data folders to another file system.
 */
#include "support/kill_steps.h"

#include "support/build_paths.h"
#include "support/env_guard.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <future>
#include <iterator>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace test {

namespace {

// The desktop's variables for a run in `home`, when it has a desktop home of its own.
std::vector<std::pair<std::string, std::string>> desktop_of(std::filesystem::path const& home)
{
    // With no "home" folder the list is empty, and a run then inherits the desktop variables of
    // this process.
    if (!std::filesystem::exists(home / "home"))
        return {};
    return {
        { "HOME", (home / "home").string() },
        { "XDG_CONFIG_HOME", (home / "home" / ".config").string() },
        { "XDG_DATA_HOME", (home / "home" / ".local" / "share").string() },
        { "XDG_CONFIG_DIRS", (home / "system").string() },
        { "XDG_DATA_DIRS", (home / "system").string() },
        { "XDG_CURRENT_DESKTOP", "X-Generic" },
    };
}

// Sets the variables that point a run at the folders of `home`.
void point_at(EnvGuard& env, std::filesystem::path const& home)
{
    // These must match what `run_change` gives the child, or a check would look in other folders
    // than the run wrote to. LOCALAPPDATA is left alone when there is no "Local" folder, as it is
    // there.
    env.set("APPDATA", (home / "AppData").string());
    if (std::filesystem::exists(home / "Local"))
        env.set("LOCALAPPDATA", (home / "Local").string());
    for (auto const& [name, value] : desktop_of(home))
        env.set(name, value);
}

} // namespace

StepRun run_change(std::vector<std::string> const& arguments, long kill_at, std::filesystem::path const& home,
    StepFault fault, std::filesystem::path const& step_log)
{
    auto const desktop = desktop_of(home);
    auto const count_file = home / "steps";
    auto const message_file = home / "stderr";
    auto const failed_file = home / "failed-call";
    // An earlier run in the same home may have left these two; a run that writes neither would
    // otherwise be given the old count and the old failed call.
    std::filesystem::remove(count_file);
    std::filesystem::remove(failed_file);
    std::vector<std::string> environment;
    // AddressSanitizer refuses to start when another library is loaded before its runtime, which
    // LD_PRELOAD brings about; this option turns that check off. The caller's own options are
    // joined on with a colon: the name and its "=" take 13 characters, so
    // "ASAN_OPTIONS=detect_leaks=0" adds ":detect_leaks=0".
    std::string asan_options = "ASAN_OPTIONS=verify_asan_link_order=0";
    // Variables set below are left out of the copy, since with two entries of one name a lookup
    // commonly finds the first, the inherited one. The optional VASK_ ones are dropped even when
    // this run does not set them, so that a caller's value cannot change the run. LOCALAPPDATA is
    // inherited unless the home has a "Local" folder.
    for (char** entry = environ; *entry; ++entry) {
        std::string const text = *entry;
        if (text.starts_with("ASAN_OPTIONS="))
            asan_options += ":" + text.substr(13);
        else if (!text.starts_with("LD_PRELOAD=") && !text.starts_with("VASK_KILL_AT=")
            && !text.starts_with("VASK_FAIL_AT=") && !text.starts_with("VASK_FAIL_ERRNO=")
            && !text.starts_with("VASK_FAIL_FOLDERS=") && !text.starts_with("VASK_FAIL_FOR_GOOD=")
            && !text.starts_with("VASK_FAIL_CALL=") && !text.starts_with("VASK_FAIL_PATH=")
            && !text.starts_with("VASK_FAILED_CALL=") && !text.starts_with("VASK_STEP_COUNT=")
            && !text.starts_with("VASK_STEP_LOG=") && !text.starts_with("APPDATA=")
            && !text.starts_with("XDG_RUNTIME_DIR=")
            && !(text.starts_with("LOCALAPPDATA=") && std::filesystem::exists(home / "Local"))
            && std::ranges::none_of(desktop, [&](auto const& set) { return text.starts_with(set.first + "="); }))
            environment.push_back(text);
    }
    for (auto const& [name, value] : desktop)
        environment.push_back(name + "=" + value);
    if (!step_log.empty())
        environment.push_back("VASK_STEP_LOG=" + step_log.string());
    environment.push_back(asan_options);
    environment.push_back("LD_PRELOAD=" + (tools_dir() / "libkill_at_step.so").string());
    environment.push_back("VASK_KILL_AT=" + std::to_string(kill_at));
    environment.push_back("VASK_FAIL_AT=" + std::to_string(fault.at));
    environment.push_back("VASK_FAIL_ERRNO=" + std::to_string(fault.error));
    if (fault.folders_opened)
        environment.push_back("VASK_FAIL_FOLDERS=1");
    if (fault.for_good)
        environment.push_back("VASK_FAIL_FOR_GOOD=1");
    if (!fault.call.empty())
        environment.push_back("VASK_FAIL_CALL=" + fault.call);
    if (!fault.path.empty())
        environment.push_back("VASK_FAIL_PATH=" + fault.path);
    environment.push_back("VASK_STEP_COUNT=" + count_file.string());
    environment.push_back("VASK_FAILED_CALL=" + failed_file.string());
    environment.push_back("APPDATA=" + (home / "AppData").string());
    if (std::filesystem::exists(home / "Local"))
        environment.push_back("LOCALAPPDATA=" + (home / "Local").string());
    // Locks of its own: runs side by side waiting on one another's would take steps of their own
    // while they wait, and no two runs would count alike.
    auto const runtime = home / "runtime";
    std::filesystem::create_directories(runtime);
    // The XDG rules want this folder open to its owner alone, while `create_directories` leaves
    // the mode to the umask.
    std::filesystem::permissions(runtime, std::filesystem::perms::owner_all);
    environment.push_back("XDG_RUNTIME_DIR=" + runtime.string());
    // The pointers lead into the strings of `environment`, so nothing may be added to it or
    // changed in it from here until the child has been spawned.
    std::vector<char*> envp;
    for (auto& text : environment)
        envp.push_back(text.data());
    envp.push_back(nullptr);

    auto const program = (tools_dir() / "change_runner").string();
    std::vector<std::string> argv_text { program };
    argv_text.insert(argv_text.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (auto& text : argv_text)
        argv.push_back(text.data());
    argv.push_back(nullptr);

    StepRun run;
    // Only the standard error goes to a file; the standard output stays that of this process.
    // O_TRUNC empties an old message file, which is why it is not removed beforehand like the
    // other two.
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 2, message_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    pid_t child = 0;
    int const spawned = ::posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), envp.data());
    ::posix_spawn_file_actions_destroy(&actions);
    // `posix_spawn` returns its error number. The untouched `run` then says exit code -1 and no
    // steps, which `at_every_step` takes as a failed full run.
    if (spawned != 0)
        return run;
    int status = 0;
    ::waitpid(child, &status, 0);
    // A run ended by another signal, such as SIGSEGV, has `killed` false and exit code -1, so it
    // passes neither for the kill asked for nor for a normal end.
    run.killed = WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
    run.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A missing or unreadable count leaves `steps` empty, which is not the same as a run that
    // counted 0 steps.
    if (std::ifstream file(count_file); file) {
        long steps = 0;
        if (file >> steps)
            run.steps = steps;
    }
    if (std::ifstream file(message_file); file) {
        run.message.assign(std::istreambuf_iterator<char>(file), {});
        if (run.message.ends_with('\n'))
            run.message.pop_back();
    }
    if (std::ifstream file(failed_file); file)
        std::getline(file, run.failed_call);
    // The checks see a home without these two files; the count file and the runtime folder stay in
    // it.
    std::filesystem::remove(message_file);
    std::filesystem::remove(failed_file);
    return run;
}

namespace {

// Runs the change to its end (`run_at` step 0), then once for each of its steps with `run_at`
// choosing how that step goes, a few at once, each from a home of its own that `prepare` fills.
std::optional<long> at_every_step(std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(std::filesystem::path const& home)> const& whole,
    std::function<StepRun(long step, std::filesystem::path const& home)> const& run_at, std::string const& what,
    std::function<void(long step, std::filesystem::path const& home, StepRun const& run)> const& check)
{
    TempDir runs;
    auto const folder_of = [&](long step) { return runs / ("run-" + std::to_string(step)); };
    std::filesystem::create_directories(folder_of(0));
    prepare(folder_of(0));
    auto const to_end = run_at(0, folder_of(0));
    // The count of this run bounds the loop below, so without a clean end and a count there is
    // nothing to go through.
    EXPECT_EQ(to_end.exit_code, 0) << to_end.message;
    if (to_end.exit_code != 0 || !to_end.steps)
        return std::nullopt;
    {
        // The guard lives only for this block, so it is gone before the first batch of runs copies
        // the environment.
        EnvGuard env;
        point_at(env, folder_of(0));
        whole(folder_of(0));
    }
    long const steps = *to_end.steps;
    // A few at once: each run waits on the disk and on starting more than it computes.
    constexpr long AT_ONCE = 4;
    // With 10 steps the batches are 1 to 4, 5 to 8 and 9 to 10.
    for (long first = 1; first <= steps; first += AT_ONCE) {
        long const last = std::min(steps, first + AT_ONCE - 1);
        std::vector<std::future<StepRun>> running;
        for (long step = first; step <= last; ++step) {
            // Frees the home that had the same place in the batch before, whose run and check are
            // over: step 5 removes run-1. In the first batch step 4 removes run-0, the full run's
            // home, and steps 1 to 3 name folders that do not exist, which `remove_all` accepts.
            std::filesystem::remove_all(folder_of(step - AT_ONCE));
            std::filesystem::create_directories(folder_of(step));
            // Earlier runs of this batch may already be reading the environment on their threads,
            // so `prepare` must not change it.
            prepare(folder_of(step));
            // `step` is captured by value because the loop moves on while the thread runs; the
            // rest is captured by reference and outlives the futures.
            running.push_back(std::async(std::launch::async, [&, step] { return run_at(step, folder_of(step)); }));
        }
        // All of them have ended before the environment changes for the checks.
        std::vector<StepRun> ended;
        for (auto& run : running)
            ended.push_back(run.get());
        for (long step = first; step <= last; ++step) {
            // The results are in step order from `first`: in the batch that starts at 5, step 7 is
            // at index 2.
            auto const& run = ended[static_cast<std::size_t>(step - first)];
            SCOPED_TRACE(what + " step " + std::to_string(step) + " of " + std::to_string(steps));
            EnvGuard env;
            point_at(env, folder_of(step));
            check(step, folder_of(step), run);
            // `HasFailure` looks at the whole test, so a failure recorded earlier, by `whole` for
            // instance, also ends the loop after the next check. The count is still returned; an
            // empty result is kept for a failed full run.
            if (::testing::Test::HasFailure())
                return steps;
        }
    }
    return steps;
}

} // namespace

std::optional<long> kill_at_every_step(std::vector<std::string> const& arguments,
    std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(std::filesystem::path const& home)> const& whole,
    std::function<void(long step, std::filesystem::path const& home)> const& check)
{
    return at_every_step(
        prepare, whole,
        [&](long step, std::filesystem::path const& home) { return run_change(arguments, step, home); },
        "killed before",
        [&](long step, std::filesystem::path const& home, StepRun const& run) {
            // A run that took fewer steps than the full one ends by itself and fails here. The
            // expectation does not return, so `check` still sees the home before the loop stops.
            EXPECT_TRUE(run.killed);
            check(step, home);
        });
}

std::optional<long> fail_at_every_step(std::vector<std::string> const& arguments, int error,
    std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(long step, std::filesystem::path const& home, StepRun const& run)> const& check)
{
    return at_every_step(
        prepare, [](std::filesystem::path const&) {},
        [&](long step, std::filesystem::path const& home) {
            // The kill stays off, and for step 0 the fault is off as well, which makes that the
            // full run.
            return run_change(arguments, 0, home, { step, error });
        },
        "failing", check);
}

std::optional<long> fail_from_every_step(std::vector<std::string> const& arguments, StepFault const& fault,
    std::function<void(std::filesystem::path const& home)> const& prepare,
    std::function<void(long step, std::filesystem::path const& home, StepRun const& run)> const& check)
{
    return at_every_step(
        prepare, [](std::filesystem::path const&) {},
        [&](long step, std::filesystem::path const& home) {
            // Several threads call this at once, so each changes a copy. The copy keeps
            // `folders_opened` for the full run too, so that it counts the same kinds of step as
            // the failing ones.
            auto from = fault;
            from.at = step;
            return run_change(arguments, 0, home, from);
        },
        "failing from", check);
}

namespace {

std::optional<dev_t> device_of(std::filesystem::path const& path)
{
    struct stat facts {};
    if (::stat(path.c_str(), &facts) != 0)
        return std::nullopt;
    return facts.st_dev;
}

// Takes the arguments by value because the spawn call wants writable text. The first is looked up
// in PATH and must be there. True only for exit code 0; an end by a signal is a failure.
bool run_program(std::vector<std::string> arguments)
{
    std::vector<char*> argv;
    for (auto& text : arguments)
        argv.push_back(text.data());
    argv.push_back(nullptr);
    pid_t child = 0;
    if (::posix_spawnp(&child, argv.front(), nullptr, nullptr, argv.data(), environ) != 0)
        return false;
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

HomeElsewhere::HomeElsewhere(std::filesystem::path const& home)
{
    auto const here = device_of(home);
    for (auto const& base : { memory_temp_base(), std::filesystem::temp_directory_path() }) {
        // If the device of `home` cannot be read, no folder can be shown to be elsewhere, so every
        // base is skipped and the test fails below.
        if (!here || device_of(base) == here)
            continue;
        std::string pattern = (base / "vask-elsewhere-XXXXXX").string();
        // `mkdtemp` writes the folder's real name over the X's in `pattern`. If it fails, the next
        // base is tried.
        if (!::mkdtemp(pattern.data()))
            continue;
        // Set before copying, so that the destructor also removes a copy that failed halfway.
        m_path = pattern;
        for (char const* folder : { "AppData", "Local" }) {
            if (std::filesystem::exists(home / folder)
                && !run_program({ "cp", "-a", (home / folder).string(), (m_path / folder).string() }))
                ADD_FAILURE() << "cp -a " << (home / folder) << " failed";
        }
        return;
    }
    ADD_FAILURE() << "no folder on another file system than " << home << " to copy it to";
}

HomeElsewhere::~HomeElsewhere()
{
    // A destructor must not throw, so errors in removing the copy are dropped.
    std::error_code ignored;
    if (!m_path.empty())
        std::filesystem::remove_all(m_path, ignored);
}

} // namespace test
