#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

// This process's environment with `overrides` applied; a value of nullopt removes the variable.
std::map<std::string, std::string> environment_with(
    std::map<std::string, std::optional<std::string>> const& overrides);

// Starts the real `vask` with the arguments and the environment; returns its process id.
pid_t start_vask(std::vector<std::string> arguments, std::map<std::string, std::string> const& environment);

// Starts a program (argv[0] is its path, or a name looked up on the environment's PATH) and
// returns its process id; its standard output goes to `output_fd` when one is given.
pid_t start_program(
    std::vector<std::string> argv, std::map<std::string, std::string> const& environment, int output_fd = -1);

struct ProgramResult {
    int exit_code = -1; // -1 when it did not end in time (it is then killed), -2 when a signal ended it
    std::string output; // what it wrote to its standard output
};

// Runs a program to its end and collects what it prints.
ProgramResult run_program(std::vector<std::string> argv, std::map<std::string, std::string> const& environment,
    std::chrono::milliseconds limit = std::chrono::seconds(30));

// The exit code once the process has ended, -2 when a signal ended it, or nothing when it is
// still running after `limit`.
std::optional<int> wait_for_exit(pid_t, std::chrono::milliseconds limit);

// wait_for_exit, killing the process when it does not end in time (the result is then -1).
int finish(pid_t, std::chrono::milliseconds limit);

} // namespace test
