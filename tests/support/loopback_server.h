#pragma once

#include "support/tls_certificate.h"

#include <httplib.h>

#include <memory>
#include <string>
#include <thread>

namespace test {

// An HTTP server, or an HTTPS one with a test certificate, on 127.0.0.1 at a port the system
// picks. Handlers are set on `server()` before `start()`; it serves on a thread of its own until
// it is destroyed.
class LoopbackServer {
public:
    LoopbackServer();
    explicit LoopbackServer(TlsCertificate const&);
    ~LoopbackServer();
    LoopbackServer(LoopbackServer const&) = delete;
    LoopbackServer& operator=(LoopbackServer const&) = delete;

    [[nodiscard]] httplib::Server& server() { return *m_server; }
    void start();
    [[nodiscard]] int port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://127.0.0.1:<port>".
    [[nodiscard]] std::string origin() const;

private:
    std::unique_ptr<httplib::Server> m_server;
    bool m_tls = false;
    int m_port = 0;
    std::thread m_thread;
};

} // namespace test
