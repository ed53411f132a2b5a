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

// The exit code once the process has ended, -2 when a signal ended it, or nothing when it is
// still running after `limit`.
std::optional<int> wait_for_exit(pid_t, std::chrono::milliseconds limit);

// wait_for_exit, killing the process when it does not end in time (the result is then -1).
int finish(pid_t, std::chrono::milliseconds limit);

} // namespace test
