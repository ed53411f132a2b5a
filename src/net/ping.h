#pragma once

#include "platform/ping_program.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// One round-trip measurement with the system's "ping" program.
namespace net {

// Whether `address` is one the ping may be run on: a dotted IPv4 address of four numbers from 0
// to 255 ("10.0.0.1"). Names, IPv6 addresses and shortened or out-of-range forms are refused, so
// that no text from a log ever makes the program look a name up or reach another host.
[[nodiscard]] bool is_ping_address(std::string_view address);

// The reply time in the output of the Windows program: on the first line holding "TTL=", the
// digits just before its first "ms" ("time<1ms" gives 1, "time=23ms" 23, "23 ms" nothing).
// Only that line is looked at.
[[nodiscard]] std::optional<std::uint32_t> parse_windows_ping(std::string_view output);

// The reply time in the output of the iputils program: on the first line holding "ttl=", the
// number after "time=" before "ms", rounded down, and 1 for a reply within a millisecond
// ("time=23.4 ms" gives 23, "time=0.042 ms" 1). Unreachable hosts and lost replies give nothing.
[[nodiscard]] std::optional<std::uint32_t> parse_linux_ping(std::string_view output);

// Pings `address` once and returns the reply time in milliseconds, or nothing: no reply within
// about 900 ms, an address `is_ping_address` refuses (nothing is started then), or no program.
// Blocks while the program runs; any thread.
[[nodiscard]] std::optional<std::uint32_t> ping_ms(
    std::string const& address, platform::PingProgram& = platform::system_ping_program());

} // namespace net
