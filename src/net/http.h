#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// One HTTP(S) request on a client of its own: nothing (connection, TLS session, cookies, DNS
// result) is kept between two calls, unless the request names a `ConnectionPool`. Every web
// service the program talks to — the game platform's web APIs, the IP-location service, the cloud
// service and the update feed — goes through `perform`. The system's proxy variables are
// honoured, certificates and host names are always checked, and the program adds no header of
// its own. Blocking; any thread may call it.
namespace net {

enum class Redirects {
    // A 3xx reply is handed back as it came.
    None,
    // At most 10 in a row, and only to https addresses: a redirect elsewhere fails the request.
    HttpsOnly,
};

// Connections, TLS sessions and host-name answers kept for the requests that name the pool, so a
// later request to the same host reuses an open connection instead of setting up a new one. Every
// thread may use one pool at once; each request still has a connection to itself while it runs.
class ConnectionPool {
public:
    ConnectionPool();
    ~ConnectionPool();
    ConnectionPool(ConnectionPool const&) = delete;
    ConnectionPool& operator=(ConnectionPool const&) = delete;

private:
    struct State;
    friend struct PoolAccess;
    std::unique_ptr<State> m_state;
};

struct Request {
    std::string method = "GET";
    std::string url;
    // Sent as given, in order ("Name", "value").
    std::vector<std::pair<std::string, std::string>> headers;
    // Sent as the request body when present (also when empty).
    std::optional<std::string> body;
    // From the start of connecting until the whole body has been read.
    std::chrono::milliseconds total_limit { 8000 };
    Redirects redirects = Redirects::None;
    // A body longer than this fails the request with `Failure::TooLarge` before more than the cap
    // is held; a body of exactly the cap is accepted.
    std::size_t body_cap = 32 * 1024 * 1024;
    // Whether the body of a reply with a status from 400 to 599 is read at all; when not, the
    // reply comes back with an empty body as soon as its head has arrived.
    bool read_error_body = true;
    // Whether the body of any reply is read; when not, every reply comes back with an empty body
    // as soon as its head has arrived, for callers that only need the status.
    bool read_body = true;
    // Called for every received piece of the body with its length and the reply's
    // "Content-Length" (none when absent or unreadable). Runs on the calling thread.
    std::function<void(std::size_t piece, std::optional<std::uint64_t> content_length)> on_piece;
    // Certificate authorities to trust instead of the system's (a PEM file). Tests point this at
    // the certificate of a fake service; the program itself never sets it from outside input.
    std::string ca_file;
    // Keeps the connection open in this pool after the request (it must outlive the request).
    ConnectionPool* pool = nullptr;
};

struct Response {
    long status = 0;
    std::string body;
    std::optional<std::uint64_t> content_length;
    // The final reply's header lines as received ("Name", "value"), in order.
    std::vector<std::pair<std::string, std::string>> headers;
};

// The value of the reply's first header of that name (compared without case); none when absent.
[[nodiscard]] std::optional<std::string_view> header_value(Response const&, std::string_view name);

// How long a reply may be reused without asking its server again, read as a private cache reads
// "Cache-Control" (max-age, no-cache), "Expires" against "Date", else a tenth of the time since
// "Last-Modified" (a day at most), less "Age"; zero when it must be asked again at once, and none
// when it may not be kept at all ("no-store"). `now` is the Unix time the reply came.
[[nodiscard]] std::optional<std::chrono::seconds> cache_lifetime(Response const&, std::int64_t now);

enum class Failure {
    // No HTTP client could be made (the library is missing or could not start one, out of memory).
    NoClient,
    // The request could not be built (an address that does not parse, a bad header value).
    BadRequest,
    // No reply head arrived: no connection, a TLS or certificate failure, a refused redirect,
    // the time limit before the head.
    NoResponse,
    // The head arrived but the body broke off or the time limit ran out while reading it.
    BrokenAfterHead,
    // The body passed `body_cap`.
    TooLarge,
};

struct Error {
    Failure failure;
    // The HTTP library's own description, for logs of tests and for messages that pass it on.
    std::string detail;
    // Whether the request's time limit ran out (with `NoResponse` or `BrokenAfterHead`), rather
    // than the connection failing.
    bool timed_out = false;
};

[[nodiscard]] std::expected<Response, Error> perform(Request const&);

// The standard reason phrase of a status code ("Not Found" for 404), or the empty text.
[[nodiscard]] std::string_view reason_phrase(long status);

} // namespace net
