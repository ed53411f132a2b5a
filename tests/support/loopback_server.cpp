/*
 * Runs an httplib server on a background thread: `start` binds the port, starts the thread and
 * waits until it serves, and the destructor stops and joins it.
 */
#include "support/loopback_server.h"

#include <stdexcept>

namespace test {

LoopbackServer::LoopbackServer()
    : m_server(std::make_unique<httplib::Server>())
{
}

LoopbackServer::LoopbackServer(TlsCertificate const& certificate)
    : m_server(std::make_unique<httplib::SSLServer>(certificate.certificate.c_str(), certificate.key.c_str()))
    , m_tls(true)
{
    if (!m_server->is_valid())
        throw std::runtime_error("the test HTTPS server could not load its certificate");
}

LoopbackServer::~LoopbackServer()
{
    // The thread sits in `listen_after_bind` until the server is stopped, so joining first would
    // wait forever.
    m_server->stop();
    if (m_thread.joinable())
        m_thread.join();
}

void LoopbackServer::start()
{
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0)
        throw std::runtime_error("the test server could not listen on 127.0.0.1");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    // Once `start` returns, a test can connect at once.
    while (!m_server->is_running())
        std::this_thread::yield();
}

std::string LoopbackServer::origin() const
{
    return std::string(m_tls ? "https" : "http") + "://127.0.0.1:" + std::to_string(m_port);
}

} // namespace test
