/*
 * Runs an HTTP request to its end on the calling thread through libcurl, and works out how long a
 * reply may be cached. perform sets up an easy handle and gives libcurl a Transfer from its own
 * stack; on_header and on_body fill it during easy_perform and can stop the transfer by returning
 * 0. Such a stop looks like an error to libcurl, so perform reads the Transfer's flags before the
 * result code. Requests naming the same ConnectionPool share connections, TLS sessions and
 * looked-up addresses under that pool's locks.
 */
#include "net/http.h"

#include "net/curl_library.h"
#include "platform/ascii.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <mutex>
#include <string_view>

namespace net {

namespace {

// Carries the function table because libcurl's functions are found at run time and cannot be
// called by name. The table is borrowed and must outlive the handle; ListDeleter works the same
// way.
struct EasyDeleter {
    CurlLibrary const* curl;
    void operator()(CURL* easy) const { curl->easy_cleanup(easy); }
};
struct ListDeleter {
    CurlLibrary const* curl;
    void operator()(curl_slist* list) const { curl->slist_free_all(list); }
};

// What the callbacks learn while the transfer runs.
struct Transfer {
    CurlLibrary const* curl = nullptr;
    Request const* request = nullptr;
    CURL* easy = nullptr;
    Response response;
    // Cleared by each status line and set at the blank line that ends a head other than a 1xx one.
    // perform uses it to tell a reply that broke off from one that never came.
    bool head_complete = false;
    // This flag and skipped_body are set just before a callback returns 0. They are what tells a
    // deliberate stop from a real transfer error.
    bool too_large = false;
    bool skipped_body = false;
};

std::optional<std::uint64_t> content_length_of(Transfer const& transfer)
{
    // libcurl reports -1 when the reply announced no length. That becomes nullopt, so an unknown
    // length is not mistaken for an empty body.
    curl_off_t length = -1;
    if (transfer.curl->easy_getinfo(transfer.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK
        || length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

// libcurl calls this once for each complete header line, with no terminating null. Returning the
// line's size goes on with the transfer; any other number aborts it.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view const line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new head begins (after a followed redirect or an interim 1xx reply).
        transfer.head_complete = false;
        transfer.response.headers.clear();
        return line.size();
    }
    if (line != "\r\n" && line != "\n") {
        // A line without a colon, or with nothing before it, is passed over without failing the
        // transfer.
        if (auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
            auto value = line.substr(colon + 1);
            auto const first = value.find_first_not_of(" \t");
            auto const last = value.find_last_not_of(" \t\r\n");
            value = first == std::string_view::npos ? std::string_view {} : value.substr(first, last - first + 1);
            transfer.response.headers.emplace_back(std::string(line.substr(0, colon)), std::string(value));
        }
        return line.size();
    }
    // Only the blank line gets this far, so the head is complete and its status and length can be
    // asked for.
    long status = 0;
    transfer.curl->easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    // An interim reply such as 100 Continue is not the answer. Its head is left uncounted, and the
    // final one starts with a new status line.
    if (status < 200 && status >= 100)
        return line.size();
    transfer.head_complete = true;
    transfer.response.status = status;
    transfer.response.content_length = content_length_of(transfer);
    // With read_error_body off, a 404 comes back as a successful Response with status 404 and an
    // empty body, not as an Error.
    bool const skip_error_body = !transfer.request->read_error_body && status >= 400 && status <= 599;
    if (!transfer.request->read_body || skip_error_body) {
        // Ends the transfer here; the reply counts as complete with an empty body.
        transfer.skipped_body = true;
        return 0;
    }
    // A body announced above the cap is refused before any of it comes: downloading it only to
    // throw it away would cost the time and could end as a broken transfer instead.
    bool const followed = transfer.request->redirects == Redirects::HttpsOnly && status >= 300 && status <= 399;
    auto const announced = transfer.response.content_length;
    // Two announced lengths are not held against the cap: a HEAD reply states the size of a body
    // it does not send, and the body of a redirect that libcurl follows is not delivered. Bodies
    // that do arrive are still counted in on_body.
    if (!followed && transfer.request->method != "HEAD" && announced && *announced > transfer.request->body_cap) {
        transfer.too_large = true;
        return 0;
    }
    return line.size();
}

std::size_t on_body(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::size_t const piece = size * count;
    auto& body = transfer.response.body;
    // The body never grows past the cap, so the subtraction cannot wrap. With a cap of 1000 and
    // 900 bytes held, a piece of 100 fits and one of 101 ends the transfer without being added.
    if (piece > transfer.request->body_cap - body.size()) {
        transfer.too_large = true;
        return 0;
    }
    // Grown piece by piece, a body of some megabytes would pass through copies of twice its size.
    // The announced length is only trusted as far as the cap.
    auto const announced = transfer.response.content_length;
    if (body.empty() && announced && *announced <= transfer.request->body_cap)
        body.reserve(static_cast<std::size_t>(*announced));
    body.append(data, piece);
    // Told the size of this piece, not the running total, and only after the piece has been
    // stored. It runs on the thread inside easy_perform, so a slow listener holds up the transfer.
    if (transfer.request->on_piece)
        transfer.request->on_piece(piece, transfer.response.content_length);
    return piece;
}

std::unexpected<Error> fail(Failure failure, std::string detail, bool timed_out = false)
{
    return std::unexpected(Error { failure, std::move(detail), timed_out });
}

} // namespace

// libcurl keeps this object's address as the user pointer for the lock callbacks, so it must stay
// in place while the share exists. Holding it through a pointer in the pool sees to that.
struct ConnectionPool::State {
    // Made by the first request that names the pool, so that making a pool loads no library.
    std::once_flag made;
    // Set only together with a working share, which is why the destructor tests share before using
    // it.
    CurlLibrary const* curl = nullptr;
    CURLSH* share = nullptr;
    // One lock for each kind of data the pool shares, as the library asks.
    std::mutex locks[CURL_LOCK_DATA_LAST];
};

struct PoolAccess {
    static CURLSH* share(ConnectionPool& pool, CurlLibrary const& curl)
    {
        auto& state = *pool.m_state;
        // Requests on several threads may name a new pool at once; one makes the share and the
        // others wait. If share_init fails, the once flag is still spent, so the pool stays
        // without a share and later requests on it fail too.
        std::call_once(state.made, [&] {
            state.share = curl.share_init();
            if (!state.share)
                return;
            state.curl = &curl;
            // The access argument, shared or single, is ignored: each kind of data has one
            // exclusive mutex, which satisfies both.
            auto lock = [](CURL*, curl_lock_data data, curl_lock_access, void* user) {
                static_cast<ConnectionPool::State*>(user)->locks[data].lock();
            };
            auto unlock = [](CURL*, curl_lock_data data, void* user) {
                static_cast<ConnectionPool::State*>(user)->locks[data].unlock();
            };
            // share_setopt takes variable arguments, where a lambda would not turn into a function
            // pointer by itself. These typed variables make the conversion happen.
            curl_lock_function const lock_function = lock;
            curl_unlock_function const unlock_function = unlock;
            // The lock functions and their user pointer are in place before any data is marked as
            // shared.
            curl.share_setopt(state.share, CURLSHOPT_LOCKFUNC, lock_function);
            curl.share_setopt(state.share, CURLSHOPT_UNLOCKFUNC, unlock_function);
            curl.share_setopt(state.share, CURLSHOPT_USERDATA, &state);
            for (auto data : { CURL_LOCK_DATA_CONNECT, CURL_LOCK_DATA_SSL_SESSION, CURL_LOCK_DATA_DNS })
                curl.share_setopt(state.share, CURLSHOPT_SHARE, data);
        });
        return state.share;
    }
};

ConnectionPool::ConnectionPool()
    : m_state(std::make_unique<State>())
{
}

// Requests using the pool must have ended, since libcurl will not free a share that a handle still
// uses. The mutexes outlive this body, so cleanup can still take them.
ConnectionPool::~ConnectionPool()
{
    if (m_state->share)
        m_state->curl->share_cleanup(m_state->share);
}

// The first header of that name wins. The view points into the response, so it is valid only while
// the response lives and its headers are unchanged.
std::optional<std::string_view> header_value(Response const& response, std::string_view name)
{
    for (auto const& [header, value] : response.headers) {
        if (platform::equal_ignoring_ascii_case(header, name))
            return value;
    }
    return std::nullopt;
}

// Returns nullopt only for no-store; a reply that may be kept but is already stale gives 0
// seconds. Cache-Control decides first, then Expires, then a guess from Last-Modified. `now`
// stands in for a Date header that is missing or unreadable.
std::optional<std::chrono::seconds> cache_lifetime(Response const& response, std::int64_t now)
{
    using std::chrono::seconds;
    auto const number = [](std::string_view text) -> std::optional<std::int64_t> {
        std::int64_t value = 0;
        auto const [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
        // The whole text has to be a number: "60s", a negative value and one too large for 64 bits
        // are all refused.
        if (error != std::errc {} || end != text.data() + text.size() || value < 0)
            return std::nullopt;
        return value;
    };
    auto const date = [&](std::string_view name) -> std::optional<std::int64_t> {
        auto value = header_value(response, name);
        if (!value)
            return std::nullopt;
        // The library is needed only to read dates. If it cannot be loaded, a date counts as
        // unreadable and the lifetime is still worked out.
        auto const& curl = net::curl();
        if (!curl)
            return std::nullopt;
        auto const when = curl->getdate(std::string(*value).c_str(), nullptr);
        return when < 0 ? std::nullopt : std::optional<std::int64_t>(when);
    };

    std::optional<std::int64_t> lifetime;
    bool directed = false;
    for (auto const& [name, value] : response.headers) {
        if (!platform::equal_ignoring_ascii_case(name, "Cache-Control"))
            continue;
        std::string_view rest = value;
        while (!rest.empty()) {
            auto const comma = rest.find(',');
            auto token = rest.substr(0, comma);
            rest = comma == std::string_view::npos ? std::string_view {} : rest.substr(comma + 1);
            auto const first = token.find_first_not_of(" \t");
            if (first == std::string_view::npos)
                continue;
            token = token.substr(first, token.find_last_not_of(" \t") - first + 1);
            auto const directive = platform::lower_ascii(token.substr(0, token.find('=')));
            // no-store returns at once, even when an earlier directive had already given a
            // lifetime.
            if (directive == "no-store")
                return std::nullopt;
            // no-cache overrides a max-age before it and, through `directed`, blocks one after it.
            // Among several max-age directives the first counts.
            if (directive == "no-cache") {
                lifetime = 0;
                directed = true;
            } else if (directive == "max-age" && !directed) {
                auto const equals = token.find('=');
                auto argument = equals == std::string_view::npos ? std::string_view {} : token.substr(equals + 1);
                if (argument.size() >= 2 && argument.front() == '"' && argument.back() == '"')
                    argument = argument.substr(1, argument.size() - 2);
                // A max-age that does not read as a number is taken as stale at once.
                lifetime = number(argument).value_or(0);
                directed = true;
            }
        }
    }
    auto const sent = date("Date").value_or(now);
    if (!directed && header_value(response, "Expires")) {
        auto const expires = date("Expires");
        // Measured from the server's own Date, so a wrong local clock does not matter when that
        // header is there. An Expires that is no date, such as "0", means stale at once.
        lifetime = expires ? std::max<std::int64_t>(*expires - sent, 0) : 0;
    } else if (!directed) {
        constexpr std::int64_t DAY = 24 * 60 * 60;
        auto const modified = date("Last-Modified");
        // A tenth of the time since the last change, at most a day: changed 100,000 seconds before
        // sending gives 10,000 seconds, while 1,000,000 would give 100,000 and is cut to 86,400.
        lifetime = modified && *modified < sent ? std::min((sent - *modified) / 10, DAY) : 0;
    }
    auto const age_header = header_value(response, "Age");
    auto const age = age_header ? number(*age_header).value_or(0) : 0;
    // Age is time already spent in caches on the way: max-age=600 with Age: 100 leaves 500
    // seconds, and an Age above the lifetime leaves 0. Each path above has set the lifetime by
    // now.
    return seconds(std::max<std::int64_t>(*lifetime - age, 0));
}

std::expected<Response, Error> perform(Request const& request)
{
    auto const& library = net::curl();
    if (!library)
        return fail(Failure::NoClient, "the HTTP client could not be created: " + library.error());
    CurlLibrary const& curl = *library;
    std::unique_ptr<CURL, EasyDeleter> easy(curl.easy_init(), EasyDeleter { &curl });
    if (!easy)
        return fail(Failure::NoClient, "the HTTP client could not be created");
    CURL* const handle = easy.get();

    Transfer transfer;
    transfer.curl = &curl;
    transfer.request = &request;
    transfer.easy = handle;

    std::unique_ptr<curl_slist, ListDeleter> headers(nullptr, ListDeleter { &curl });
    for (auto const& [name, value] : request.headers) {
        auto line = name + ": " + value;
        // A line break inside a header would end it and start another, so the request is refused
        // before anything is sent.
        if (line.find_first_of("\r\n") != std::string::npos || name.empty())
            return fail(Failure::BadRequest, "invalid header value for " + name);
        curl_slist* appended = curl.slist_append(headers.get(), line.c_str());
        if (!appended)
            return fail(Failure::BadRequest, "out of memory");
        // slist_append returns the head of the list, usually the pointer already held. Without the
        // release, reset would free the list it is about to keep. On failure the old list is
        // untouched and still owned.
        headers.release();
        headers.reset(appended);
    }
    if (request.body) {
        // libcurl would otherwise add headers of its own to a body: "Expect: 100-continue" to a
        // large one and a form content type to any.
        bool has_type = false;
        for (auto const& header : request.headers)
            has_type = has_type || platform::equal_ignoring_ascii_case(header.first, "Content-Type");
        // A name with nothing after its colon tells libcurl to leave that header out. The second
        // is needed only when the caller gave no type.
        for (char const* line : { "Expect:", "Content-Type:" }) {
            if (std::string_view(line) == "Content-Type:" && has_type)
                continue;
            curl_slist* appended = curl.slist_append(headers.get(), line);
            if (!appended)
                return fail(Failure::BadRequest, "out of memory");
            headers.release();
            headers.reset(appended);
        }
    }

    // After the first option that fails, the rest are skipped through `ok`, and one check before
    // the transfer reports it.
    bool ok = curl.easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    // This changes only the method word that is sent. Whether a body is sent or expected is
    // settled by NOBODY and POSTFIELDS below; without NOBODY, a HEAD request would wait for a
    // body.
    ok = ok && curl.easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
    // Keeps libcurl from using signals for its timeouts, which does not work well with several
    // threads.
    ok = ok && curl.easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_limit.count())) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    // 2 asks that the certificate match the host name, besides the chain check above.
    ok = ok && curl.easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
    ok = ok && curl.easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    // Otherwise redirects stay off, libcurl's default, and a 3xx reply is returned as it is.
    if (request.redirects == Redirects::HttpsOnly) {
        ok = ok && curl.easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok && curl.easy_setopt(handle, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
        ok = ok && curl.easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    }
    if (request.method == "HEAD")
        ok = ok && curl.easy_setopt(handle, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (request.body) {
        // libcurl does not copy the body, so the request must stay unchanged until easy_perform
        // returns. The explicit size lets the body hold zero bytes.
        ok = ok && curl.easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data()) == CURLE_OK;
        ok = ok
            && curl.easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()))
                == CURLE_OK;
    }
    if (headers)
        ok = ok && curl.easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (!request.ca_file.empty())
        ok = ok && curl.easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK;
    if (request.pool) {
        CURLSH* const share = PoolAccess::share(*request.pool, curl);
        if (!share)
            return fail(Failure::NoClient, "the connection pool could not be created");
        ok = ok && curl.easy_setopt(handle, CURLOPT_SHARE, share) == CURLE_OK;
    }
    if (!ok)
        return fail(Failure::BadRequest, "the request could not be set up");

    CURLcode const result = curl.easy_perform(handle);
    // A callback that returned 0 makes easy_perform report a failure, so both flags are examined
    // before the result.
    if (transfer.too_large)
        return fail(Failure::TooLarge, "the reply body is larger than " + std::to_string(request.body_cap) + " bytes");
    if (transfer.skipped_body) {
        transfer.response.body.clear();
        return std::move(transfer.response);
    }
    switch (result) {
    case CURLE_OK:
        break;
    case CURLE_URL_MALFORMAT:
    case CURLE_BAD_FUNCTION_ARGUMENT:
        return fail(Failure::BadRequest, curl.easy_strerror(result));
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        // The reply that counts never came: a redirect was refused or went round in circles.
        return fail(Failure::NoResponse, curl.easy_strerror(result));
    default:
        return fail(transfer.head_complete ? Failure::BrokenAfterHead : Failure::NoResponse, curl.easy_strerror(result),
            result == CURLE_OPERATION_TIMEDOUT);
    }
    long status = 0;
    curl.easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    return std::move(transfer.response);
}

// The views point at string literals and stay valid for good. A status not listed gives an empty
// view, which the caller has to allow for.
std::string_view reason_phrase(long status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 304: return "Not Modified";
    case 307: return "Temporary Redirect";
    case 308: return "Permanent Redirect";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 409: return "Conflict";
    case 410: return "Gone";
    case 412: return "Precondition Failed";
    case 413: return "Payload Too Large";
    case 415: return "Unsupported Media Type";
    case 422: return "Unprocessable Entity";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return {};
    }
}

} // namespace net
