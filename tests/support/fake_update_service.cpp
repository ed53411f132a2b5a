/*
 * Answers HTTPS GETs for an update feed and its packages from state that a test can change while
 * the server runs. Handlers run on the server's threads, so one mutex guards that state and the
 * log. One condition variable carries news both ways: a package handler tells the test that its
 * request has arrived, and the test tells the handler that the hold is over. To catch a download
 * midway, call hold_packages before the request is made, then wait_for_package_requests, then
 * release_packages.
 */
#include "support/fake_update_service.h"

#include <nlohmann/json.hpp>
#include <sodium.h>

#include <chrono>

namespace test {

namespace {

std::string base64(std::string const& bytes)
{
    // libsodium counts the terminating NUL in this length: 3 bytes need 4 characters and the NUL,
    // so 5.
    std::string text(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(text.data(), text.size(), reinterpret_cast<unsigned char const*>(bytes.data()), bytes.size(),
        sodium_base64_VARIANT_ORIGINAL);
    text.pop_back(); // the terminating NUL
    return text;
}

} // namespace

FakeUpdateService::FakeUpdateService(std::filesystem::path const& folder)
    : m_certificate(make_tls_certificate(folder))
{
    m_server.emplace(m_certificate);
    // Takes no lock itself; both handlers call it with m_mutex held.
    auto log = [this](httplib::Request const& request) {
        m_log.push_back({ request.path, request.get_header_value("Accept"), request.get_header_value("User-Agent") });
    };
    m_server->server().Get("/updates/latest.json", [this, log](httplib::Request const& request, httplib::Response& response) {
        std::lock_guard lock(m_mutex);
        log(request);
        response.status = m_feed_status;
        response.set_content(m_feed, "application/json");
    });
    m_server->server().Get("/packages/.*", [this, log](httplib::Request const& request, httplib::Response& response) {
        std::unique_lock lock(m_mutex);
        log(request);
        ++m_package_requests;
        m_changed.notify_all();
        // The wait gives up m_mutex, so setters and other requests go on meanwhile. The package is
        // looked up only afterwards, so one set during the hold is the one served.
        m_changed.wait(lock, [this] { return !m_hold; });
        auto found = m_packages.find(request.path);
        if (found == m_packages.end()) {
            response.status = 404;
            return;
        }
        auto const package = found->second;
        response.status = package.status;
        if (!package.location.empty())
            response.set_header("Location", package.location);
        if (package.content_length) {
            response.set_content(package.bytes, "application/octet-stream");
            return;
        }
        // The provider runs after this handler has returned, so it owns a copy of the bytes. Five
        // bytes go out as 2, then 3, then the end; a single byte goes out whole, since half is 0.
        response.set_chunked_content_provider("application/octet-stream",
            [bytes = package.bytes](std::size_t offset, httplib::DataSink& sink) {
                // Two pieces, so that progress is reported more than once.
                std::size_t const half = bytes.size() / 2;
                if (offset == 0 && half > 0)
                    sink.write(bytes.data(), half);
                else if (offset < bytes.size())
                    sink.write(bytes.data() + offset, bytes.size() - offset);
                else
                    sink.done();
                return true;
            });
    });
    m_server->start();
}

FakeUpdateService::~FakeUpdateService()
{
    // A handler still waiting on the hold has to finish before the server can stop.
    release_packages();
    m_server.reset();
}

void FakeUpdateService::set_feed(std::string body, int status)
{
    std::lock_guard lock(m_mutex);
    m_feed = std::move(body);
    m_feed_status = status;
}

void FakeUpdateService::set_package(std::string const& path, Package package)
{
    std::lock_guard lock(m_mutex);
    m_packages[path] = std::move(package);
}

void FakeUpdateService::hold_packages()
{
    std::lock_guard lock(m_mutex);
    m_hold = true;
}

void FakeUpdateService::release_packages()
{
    std::lock_guard lock(m_mutex);
    m_hold = false;
    m_changed.notify_all();
}

bool FakeUpdateService::wait_for_package_requests(std::size_t count)
{
    std::unique_lock lock(m_mutex);
    // The count runs from construction, not from the last call: after two downloads, waiting for
    // one more takes 3.
    return m_changed.wait_for(lock, std::chrono::seconds(20), [&] { return m_package_requests >= count; });
}

std::vector<FakeUpdateService::Logged> FakeUpdateService::requests() const
{
    std::lock_guard lock(m_mutex);
    return m_log;
}

std::string FakeUpdateService::feed(std::string const& version, std::optional<std::string> const& notes,
    std::string const& platform_key, std::string const& url, std::string const& signature_file)
{
    nlohmann::ordered_json feed;
    feed["version"] = version;
    feed["notes"] = notes ? nlohmann::ordered_json(*notes) : nlohmann::ordered_json(nullptr);
    feed["pub_date"] = "2025-01-31T12:00:00Z";
    feed["platforms"][platform_key] = { { "url", url }, { "signature", base64(signature_file) } };
    return feed.dump();
}

} // namespace test
