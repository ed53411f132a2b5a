#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Log text as the game client writes it, for the fake client and for tests and benchmarks that
// need logs: each line starts with a UTC stamp ("2024-01-15T10:30:45.123Z"), then the seconds
// since the client started, a thread tag and a level, then the channel and the message.
namespace client_log {

// One game session as its log lines name it.
struct Session {
    std::string jobId = "3f9a2c1e-7b4d-4e8a-9c61-0d5e2b7a8f13";
    std::uint64_t placeId = 9920431;
    std::uint64_t universeId = 4823110;
    std::uint64_t userId = 1284561;
    std::string serverIp = "127.0.0.1";
};

[[nodiscard]] std::string stamp(std::int64_t unix_seconds, int millis = 0);

// The name the client gives the log of a player started at this time, such as
// "0.600.1.6000717_20240115T103045Z_Player_1A2B3_last.log".
[[nodiscard]] std::string file_name(std::int64_t unix_seconds, std::uint32_t tag);

// The lines of joining a game server: the join, the server's address, then the universe and the
// user, all at `time`.
[[nodiscard]] std::string joined(Session const&, std::int64_t time);
// The lines of leaving it.
[[nodiscard]] std::string left(std::int64_t time);
// One line of the client's ordinary chatter, which names no session; `n` picks which.
[[nodiscard]] std::string chatter(std::int64_t time, std::size_t n);

// A whole log of one session from `start` to `end`, with chatter before the join and in between
// until the log holds at least `size` bytes.
[[nodiscard]] std::string session_log(Session const&, std::int64_t start, std::int64_t end, std::size_t size = 0);

} // namespace client_log
