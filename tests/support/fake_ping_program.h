#pragma once

#include "platform/ping_program.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace test {

// A "ping" whose replies the test scripts per address: an address it holds answers in that many
// milliseconds, any other stays silent. Records every address it was run on.
struct FakePingProgram final : platform::PingProgram {
    std::map<std::string, std::uint32_t> answering;

    std::optional<std::string> run(std::string const& address) override
    {
        std::lock_guard lock(mutex);
        runs.push_back(address);
        auto const found = answering.find(address);
        if (found == answering.end())
            return "PING " + address + " (" + address + ") 56(84) bytes of data.\n\n--- " + address
                + " ping statistics ---\n1 packets transmitted, 0 received, 100% packet loss, time 0ms\n";
        return "PING " + address + " (" + address + ") 56(84) bytes of data.\n64 bytes from " + address
            + ": icmp_seq=1 ttl=57 time=" + std::to_string(found->second) + ".4 ms\n";
    }
    platform::PingOutput output() const override { return platform::PingOutput::Linux; }

    std::vector<std::string> seen()
    {
        std::lock_guard lock(mutex);
        return runs;
    }

    std::mutex mutex;
    std::vector<std::string> runs; // guarded by mutex
};

} // namespace test
