#pragma once

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

namespace platform {

// Which system's "ping" wrote an output: the two differ in case ("TTL=" or "ttl=") and in how
// they print the time ("time<1ms", "time=23ms" or "time=23.4 ms").
enum class PingOutput { Windows, Linux };

// The system's "ping" program, run for one echo request at a time.
class PingProgram {
public:
    virtual ~PingProgram() = default;
    // Sends one echo request to `address` (a dotted IPv4 address, never a name) and waits at most
    // about 900 milliseconds for the reply. Returns what the program wrote to its standard output,
    // or nothing when it could not be started. Blocks until the program has ended; any thread.
    [[nodiscard]] virtual std::optional<std::string> run(std::string const& address) = 0;
    [[nodiscard]] virtual PingOutput output() const = 0;
};

// The system's program, found once in the system's program folders (never through PATH, which
// another program could have changed); without one every run answers nothing.
PingProgram& system_ping_program();

// The program at `program`, for tests of a missing or a stand-in program. A run that has not
// ended after `run_limit` is stopped; the system's program has a few seconds.
[[nodiscard]] std::unique_ptr<PingProgram> ping_program_at(
    std::filesystem::path program, std::chrono::milliseconds run_limit = std::chrono::seconds(5));

} // namespace platform
