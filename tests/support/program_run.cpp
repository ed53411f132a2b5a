/*
 * Starts child programs with an exact environment, gathers their standard output through a pipe
 * and reaps them within a time limit. The environment is edited as a map, and start_program turns
 * it into the pointer arrays that exec needs. run_program hands the child the write end of a pipe
 * and then alternates between reading and wait_for_exit, falling back on finish when time runs
 * out. A process can be reaped once, so a pid must not be waited for again after wait_for_exit or
 * finish has given its result.
 */
#include "support/program_run.h"
#include "support/build_paths.h"

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test {

std::map<std::string, std::string> environment_with(
    std::map<std::string, std::optional<std::string>> const& overrides)
{
    std::map<std::string, std::string> variables;
    for (char** entry = environ; *entry; ++entry) {
        std::string_view text(*entry);
        auto equals = text.find('=');
        // The split is at the first '=', so "A=b=c" gives the name "A" and the value "b=c". An
        // entry without '=' is left out.
        if (equals != std::string_view::npos)
            variables[std::string(text.substr(0, equals))] = std::string(text.substr(equals + 1));
    }
    for (auto const& [name, value] : overrides) {
        if (value)
            variables[name] = *value;
        else
            variables.erase(name);
    }
    return variables;
}

pid_t start_vask(std::vector<std::string> arguments, std::map<std::string, std::string> const& environment)
{
    arguments.insert(arguments.begin(), vask_binary().string());
    return start_program(std::move(arguments), environment);
}

pid_t start_program(std::vector<std::string> arguments, std::map<std::string, std::string> const& environment, int output_fd)
{
    // These strings own the bytes that envp points at. The list is complete before the first
    // pointer is taken, because a push_back that reallocates could move the strings and leave
    // earlier pointers dangling.
    std::vector<std::string> variables;
    for (auto const& [name, value] : environment)
        variables.push_back(name + "=" + value);
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (auto& variable : variables)
        envp.push_back(variable.data());
    envp.push_back(nullptr);

    pid_t const child = ::fork();
    if (child == 0) {
        // The copy made by dup2 does not inherit close-on-exec, so standard output survives the
        // exec while the pipe's own descriptors close. If exec fails, _exit ends the child with
        // 127 without running this process's exit handlers a second time.
        if (output_fd >= 0)
            ::dup2(output_fd, STDOUT_FILENO);
        ::execvpe(argv[0], argv.data(), envp.data());
        ::_exit(127);
    }
    return child;
}

ProgramResult run_program(std::vector<std::string> argv, std::map<std::string, std::string> const& environment,
    std::chrono::milliseconds limit)
{
    int pipe_fds[2];
    if (::pipe2(pipe_fds, O_CLOEXEC) != 0)
        return {};
    pid_t const child = start_program(std::move(argv), environment, pipe_fds[1]);
    ::close(pipe_fds[1]);
    ProgramResult result;
    // Read until the program ends; something it started may hold the pipe open far longer.
    auto const until = std::chrono::steady_clock::now() + limit;
    pollfd readable { pipe_fds[0], POLLIN, 0 };
    std::optional<int> ended;
    while (true) {
        // Taken before the poll, so an exit noticed at the bottom of one round still gets another
        // round, with no waiting, that drains what the program wrote just before it ended.
        bool const was_ended = ended.has_value();
        if (::poll(&readable, 1, was_ended ? 0 : 20) > 0) {
            char buffer[4096];
            ssize_t const n = ::read(pipe_fds[0], buffer, sizeof buffer);
            if (n > 0) {
                result.output.append(buffer, static_cast<std::size_t>(n));
                continue;
            }
            // End of file means that no write end is open any more, yet the program may still run
            // with its output closed, so it gets the time that is left.
            if (n == 0 && !ended) {
                auto const left = std::chrono::duration_cast<std::chrono::milliseconds>(until - std::chrono::steady_clock::now());
                ended = finish(child, std::max(left, std::chrono::milliseconds(0)));
            }
            if (n == 0)
                break;
        }
        if (was_ended)
            break;
        ended = wait_for_exit(child, std::chrono::milliseconds(0));
        if (!ended && std::chrono::steady_clock::now() >= until)
            ended = finish(child, std::chrono::milliseconds(0));
    }
    ::close(pipe_fds[0]);
    // Both ways out of the loop come after `ended` was set.
    result.exit_code = *ended;
    return result;
}

std::optional<int> wait_for_exit(pid_t pid, std::chrono::milliseconds limit)
{
    auto const until = std::chrono::steady_clock::now() + limit;
    while (true) {
        int status = 0;
        // Checked before the deadline, so a limit of 0 still looks once.
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        if (std::chrono::steady_clock::now() >= until)
            return std::nullopt;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int finish(pid_t pid, std::chrono::milliseconds limit)
{
    if (auto code = wait_for_exit(pid, limit))
        return *code;
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    return -1;
}

} // namespace test
