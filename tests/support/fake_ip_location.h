#pragma once

#include "support/loopback_server.h"

#include <map>
#include <mutex>
#include <string>
#include <vector>

// A stand-in for the IP-location service on 127.0.0.1: answers "/<address>/json" from a table
// the test fills (an address it does not hold gets 404), and records every request.
namespace test {

class FakeIpLocation {
public:
    // Knows 127.0.0.1, the server of the fake client's default session.
    FakeIpLocation();
    ~FakeIpLocation();
    FakeIpLocation(FakeIpLocation const&) = delete;
    FakeIpLocation& operator=(FakeIpLocation const&) = delete;

    // "http://127.0.0.1:<port>".
    [[nodiscard]] std::string origin() const { return m_server.origin(); }

    // The reply body for `address` from now on.
    void answer(std::string const& address, std::string body);
    // The raw path and query of every request, in order.
    [[nodiscard]] std::vector<std::string> targets() const;

private:
    mutable std::mutex m_mutex;
    std::map<std::string, std::string> m_bodies;
    std::vector<std::string> m_targets;
    // Last, so that it stops before what its handler uses goes away.
    LoopbackServer m_server;
};

} // namespace test
