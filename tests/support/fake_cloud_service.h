#pragma once

#include "support/loopback_server.h"
#include "support/tls_certificate.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace test {

// One request as the fake service received it.
struct LoggedRequest {
    std::string method;
    std::string path;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The value of the first header of that name (any case), or none.
    [[nodiscard]] std::optional<std::string> header(std::string_view name) const;
};

struct CloudAccount {
    std::string id;
    std::string email;
    bool verified = true;
};

// An answer that takes the place of an endpoint's own, for testing how the client copes.
struct Scripted {
    enum class Kind {
        // `status` with `body` of `content_type` (JSON, an HTML page, or nothing at all).
        Reply,
        // `status` (3xx) with "Location" `location` and `body`.
        Redirect,
        // `status` with a JSON object of exactly `size` bytes: `body` (an object) padded with a
        // member "pad".
        Sized,
        // The head and the first bytes of a longer body, then the connection is dropped.
        DropMidBody,
        // No answer at all until the service stops.
        StallBeforeHead,
        // The head and the first bytes of a longer body, then nothing more until the service stops.
        StallMidBody,
    };
    Kind kind = Kind::Reply;
    int status = 200;
    std::string body;
    std::string content_type = "application/json";
    std::string location;
    std::size_t size = 0;

    static Scripted reply(int status, std::string body, std::string content_type = "application/json");
    static Scripted redirect(std::string location, int status = 302, std::string body = {});
    static Scripted sized(int status, std::size_t size, std::string object = "{}");
    static Scripted drop_mid_body();
    static Scripted stall_mid_body();
    static Scripted stall();
};

// What the fake's HTTPS certificate is.
enum class Certificate {
    // The one `ca_file()` names: a client trusting that file accepts the service.
    Trusted,
    // Another one, for 127.0.0.1 all the same: a client trusting `ca_file()` refuses it.
    Foreign,
};

// The program's cloud service, faked over HTTPS on 127.0.0.1 at a port the system picks, with a
// certificate made for the run. It serves every endpoint of the cloud protocol: device sign-in
// ("/auth/device/start", "/auth/device/poll", the account page "/account"), "/me", "/sync",
// "/sync/archive" (PUT with the base revision it replaces, a stale one refused; GET) and
// "/logout", keeping accounts, device codes, tokens and one stored copy per account. Every
// request is logged whole. Any endpoint can be scripted to answer otherwise. Thread-safe.
class FakeCloudService {
public:
    // `folder` receives the certificates; it must outlive the service.
    explicit FakeCloudService(std::filesystem::path const& folder, Certificate = Certificate::Trusted);
    ~FakeCloudService();
    FakeCloudService(FakeCloudService const&) = delete;
    FakeCloudService& operator=(FakeCloudService const&) = delete;

    // "https://127.0.0.1:<port>".
    [[nodiscard]] std::string origin() const;
    // The certificate authority a client must trust (PEM).
    [[nodiscard]] std::filesystem::path ca_file() const { return m_trusted.certificate; }

    // Device sign-in: each device code is answered {"pending": true} this many times (default 1)
    // and then with a new token for the account set here (default "user-1", "player@vask.test").
    void set_pending_polls(int polls);
    void set_expires_in(std::uint64_t seconds);
    void set_account(CloudAccount);
    // Signs `account` in at once and gives its token, for tests that start signed in.
    [[nodiscard]] std::string issue_token(CloudAccount const&);
    void revoke_all_tokens();
    [[nodiscard]] bool token_valid(std::string const& token) const;
    // The device codes and user codes handed out so far, oldest first.
    [[nodiscard]] std::vector<std::pair<std::string, std::string>> device_codes() const;

    // The stored copy of an account: revision 0 and no archive until the first upload.
    struct Stored {
        std::uint64_t revision = 0;
        std::string archive;
        std::optional<std::int64_t> updated;
    };
    [[nodiscard]] Stored stored(std::string const& account_id) const;
    void set_stored(std::string const& account_id, Stored);
    // The largest archive accepted by "PUT /sync/archive" (default 26,214,400 bytes).
    void set_archive_limit(std::size_t bytes);

    // Answers every later request for `method` `path` with `script` instead, until cleared.
    void script(std::string method, std::string path, Scripted script);
    void clear_scripts();

    // Holds every later request for `method` `path` after it has been logged, until released;
    // then each is answered as usual. Lets a test act while a request is on its way.
    void hold(std::string method, std::string path);
    void release_held();

    [[nodiscard]] std::vector<LoggedRequest> requests() const;
    void clear_requests();
    // Waits until a request for `method` `path` has arrived; false when none came in time.
    [[nodiscard]] bool wait_for_request(
        std::string_view method, std::string_view path, std::chrono::milliseconds timeout = std::chrono::seconds(10));

private:
    struct DeviceCode {
        std::string userCode;
        int polls_left = 0;
        std::string account_id;
        bool used = false;
    };

    void route();
    bool apply_script(httplib::Request const&, httplib::Response&);
    std::optional<CloudAccount> signed_in(httplib::Request const&) const;

    TlsCertificate m_trusted;
    TlsCertificate m_served;
    std::unique_ptr<LoopbackServer> m_server;

    mutable std::mutex m_mutex;
    // Signalled when the service stops, a hold is released or a request is logged.
    std::condition_variable m_changed;
    bool m_stopping = false; // guarded by m_mutex
    std::vector<std::pair<std::string, std::string>> m_held;
    int m_pending_polls = 1;
    std::uint64_t m_expires_in = 600;
    CloudAccount m_account { "user-1", "player@vask.test", true };
    std::map<std::string, CloudAccount> m_accounts; // by id
    std::map<std::string, DeviceCode> m_device_codes; // by device code
    std::vector<std::pair<std::string, std::string>> m_issued_codes;
    std::map<std::string, std::string> m_tokens; // token -> account id
    std::map<std::string, Stored> m_stored; // by account id
    std::size_t m_archive_limit = 26'214'400;
    std::map<std::pair<std::string, std::string>, Scripted> m_scripts;
    std::vector<LoggedRequest> m_log;
};

} // namespace test
