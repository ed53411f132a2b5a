#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

// Running a short-lived system program and reading what it prints, for the services that are
// only reachable through a command-line tool.
namespace platform::detail {

struct CapturedRun {
    int exit_code = -1; // -1 when the program was stopped or ended by a signal
    std::string output; // standard output, at most CAPTURED_OUTPUT_CAP bytes of it
};

inline constexpr std::size_t CAPTURED_OUTPUT_CAP = 64 * 1024;

// Runs `program` with `arguments` (argv, never a shell) with standard input and error on
// /dev/null and the messages' language set to the untranslated one, and waits for it to end. A
// run that has not ended after `limit` is killed. Nothing when the program could not be started
// or executed. Blocks its thread; any thread.
[[nodiscard]] std::optional<CapturedRun> run_captured(
    std::filesystem::path const& program, std::vector<std::string> const& arguments, std::chrono::milliseconds limit);

// The first of `candidates` that this process may execute, or the empty path. System tools are
// looked for in fixed folders, never through PATH, which another program could have changed.
[[nodiscard]] std::filesystem::path first_executable(std::initializer_list<char const*> candidates);

} // namespace platform::detail
