#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/types.h>
#include <vector>

namespace test {

// The fake game client program of tools/, built beside the tests.
std::filesystem::path fake_client_program();

// Copies the fake client to "<root>/Roblox/Versions/<hash>/RobloxPlayerBeta.exe" and returns
// that path. `root` plays the LOCALAPPDATA or ProgramFiles(x86) folder.
std::filesystem::path install_fake_client(std::filesystem::path const& root, std::string const& hash);

// What a started fake client wrote about itself.
struct FakeClientRecord {
    pid_t pid = 0;
    std::vector<std::string> argv;
    std::string cwd;
    int nice = 0;
    std::vector<int> fds;
    // What descriptors 0, 1 and 2 lead to ("/dev/null", "pipe:[…]", a terminal); empty when closed.
    std::vector<std::string> streams;
};

// Waits until the record file appears (or the time is up) and reads it.
std::optional<FakeClientRecord> wait_for_record(
    std::filesystem::path const& file, std::chrono::milliseconds limit = std::chrono::seconds(10));

// Sends SIGTERM and waits until the process is gone from the process table (or the time is up).
bool stop_process(pid_t pid, std::chrono::milliseconds limit = std::chrono::seconds(10));

} // namespace test
