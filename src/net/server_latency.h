#pragma once

#include "platform/ping_program.h"

#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

// The latency to a game server, measured to a neighbouring host of its /24 network when the
// server itself does not answer echo requests.
namespace net {

struct Latency {
    std::uint32_t ms = 0;
    // Whether the server itself answered rather than a neighbour.
    bool direct = false;
    bool operator==(Latency const&) const = default;
};

// The neighbour that last answered, with the network prefix it stands for ("10.0.0" for
// "10.0.0.3"). Its lock is held only to read or replace the entry, never while a ping runs.
class NeighbourCache {
public:
    struct Entry {
        std::string prefix;
        std::string neighbour;
        bool operator==(Entry const&) const = default;
    };
    [[nodiscard]] std::optional<Entry> entry() const;
    void replace(Entry);

private:
    mutable std::mutex m_mutex;
    std::optional<Entry> m_entry; // guarded by m_mutex
};

// The one entry of the process, shared by the ping thread and the network information command.
NeighbourCache& process_neighbour_cache();

// Pings `address`; when it is silent, pings the neighbour that answered last time for the same
// prefix and then ".3", ".1", ".2", ".4" and ".5" of its network, stopping at the first reply,
// which becomes the cached neighbour. Nothing when nobody answers or the address is no dotted
// IPv4 address (nothing is pinged then). Blocks for up to seven pings; any thread, also several at once.
[[nodiscard]] std::optional<Latency> server_latency(std::string const& address,
    platform::PingProgram& = platform::system_ping_program(), NeighbourCache& = process_neighbour_cache());

} // namespace net
