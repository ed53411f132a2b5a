#include "net/server_latency.h"

#include "net/ping.h"

#include <array>
#include <vector>

namespace net {

namespace {

// The hosts of the server's /24 network that stand in for it, in the order they are tried.
constexpr std::array<char const*, 5> NEIGHBOURS { "3", "1", "2", "4", "5" };

} // namespace

std::optional<NeighbourCache::Entry> NeighbourCache::entry() const
{
    std::lock_guard lock(m_mutex);
    return m_entry;
}

void NeighbourCache::replace(Entry entry)
{
    std::lock_guard lock(m_mutex);
    m_entry = std::move(entry);
}

NeighbourCache& process_neighbour_cache()
{
    static NeighbourCache cache;
    return cache;
}

std::optional<Latency> server_latency(std::string const& address, platform::PingProgram& program, NeighbourCache& cache)
{
    // Neighbours of something that is no address ("10.0.0.x") would stand for no server at all.
    if (!is_ping_address(address))
        return std::nullopt;
    if (auto ms = ping_ms(address, program))
        return Latency { *ms, true };
    std::string const prefix = address.substr(0, address.rfind('.'));

    std::vector<std::string> candidates;
    if (auto cached = cache.entry(); cached && cached->prefix == prefix)
        candidates.push_back(cached->neighbour);
    for (char const* host : NEIGHBOURS)
        candidates.push_back(prefix + "." + host);

    for (auto const& candidate : candidates) {
        if (auto ms = ping_ms(candidate, program)) {
            cache.replace({ prefix, candidate });
            return Latency { *ms, false };
        }
    }
    return std::nullopt;
}

} // namespace net
