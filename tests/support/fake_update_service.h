#pragma once

#include "support/loopback_server.h"
#include "support/tls_certificate.h"

#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace test {

// The program's update feed and its packages on 127.0.0.1 over HTTPS, with a certificate of its
// own. The feed answers "/updates/latest.json"; packages answer the paths they are given. What
// it serves can change while it runs; every request is logged.
class FakeUpdateService {
public:
    struct Package {
        std::string bytes;
        int status = 200;
        // false: the body is sent in chunks with no "Content-Length".
        bool content_length = true;
        // Sent as "Location" when not empty (with a 3xx status).
        std::string location = {};
    };
    struct Logged {
        std::string path;
        std::string accept;
        std::string user_agent;
    };

    // Makes its certificate in `folder` and starts serving.
    explicit FakeUpdateService(std::filesystem::path const& folder);
    ~FakeUpdateService();
    FakeUpdateService(FakeUpdateService const&) = delete;
    FakeUpdateService& operator=(FakeUpdateService const&) = delete;

    [[nodiscard]] std::string origin() const { return m_server->origin(); }
    [[nodiscard]] std::filesystem::path const& certificate() const { return m_certificate.certificate; }

    void set_feed(std::string body, int status = 200);
    void set_package(std::string const& path, Package);
    // While held, a package request waits (after it was logged) until `release_packages`.
    void hold_packages();
    void release_packages();
    // Waits until `count` package requests have arrived; false after 20 seconds.
    [[nodiscard]] bool wait_for_package_requests(std::size_t count);

    [[nodiscard]] std::vector<Logged> requests() const;

    // A feed for one platform entry, with the signature file Base64-encoded as the feed carries it.
    [[nodiscard]] static std::string feed(std::string const& version, std::optional<std::string> const& notes,
        std::string const& platform_key, std::string const& url, std::string const& signature_file);

private:
    TlsCertificate m_certificate;
    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::string m_feed; // guarded by m_mutex, as are the members below
    int m_feed_status = 404;
    std::map<std::string, Package> m_packages;
    bool m_hold = false;
    std::size_t m_package_requests = 0;
    std::vector<Logged> m_log;
    // Last, so that it stops serving before what its handlers use goes away.
    std::optional<LoopbackServer> m_server;
};

} // namespace test
