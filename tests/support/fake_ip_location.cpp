/*
 * Serves canned JSON bodies by address over a loopback HTTP server. One catch-all GET handler
 * records the target and then looks the address up, so requests answered with 404 are recorded
 * too. The mutex guards the table and the record, which the handler shares with the test's own
 * calls.
 */
#include "support/fake_ip_location.h"

namespace test {

FakeIpLocation::FakeIpLocation()
{
    m_bodies["127.0.0.1"]
        = R"({"ip":"127.0.0.1","city":"Frankfurt am Main","region":"Hesse","country":"DE","loc":"50.1155,8.6842"})";
    m_server.server().Get(".*", [this](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        m_targets.push_back(request.target);
        std::string const& path = request.path;
        bool const shaped = path.size() > 6 && path.front() == '/' && path.ends_with("/json");
        auto const body = shaped ? m_bodies.find(path.substr(1, path.size() - 6)) : m_bodies.end();
        if (body == m_bodies.end()) {
            response.status = 404;
            response.set_content(R"({"status":404,"error":{"title":"Wrong ip"}})", "application/json");
            return;
        }
        response.set_content(body->second, "application/json");
    });
    m_server.start();
}

FakeIpLocation::~FakeIpLocation() = default;

void FakeIpLocation::answer(std::string const& address, std::string body)
{
    std::lock_guard lock(m_mutex);
    m_bodies[address] = std::move(body);
}

std::vector<std::string> FakeIpLocation::targets() const
{
    std::lock_guard lock(m_mutex);
    return m_targets;
}

} // namespace test
