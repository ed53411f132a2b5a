#include "net/http.h"

#include "platform/ascii.h"

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string_view>

namespace net {

namespace {

struct EasyDeleter {
    void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct ListDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks learn while the transfer runs.
struct Transfer {
    Request const* request = nullptr;
    CURL* easy = nullptr;
    Response response;
    bool head_complete = false;
    bool too_large = false;
    bool skipped_body = false;
};

std::optional<std::uint64_t> content_length_of(CURL* easy)
{
    curl_off_t length = -1;
    if (curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK || length < 0)
        return std::nullopt;
    return static_cast<std::uint64_t>(length);
}

std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user)
{
    auto& transfer = *static_cast<Transfer*>(user);
    std::string_view const line(data, size * count);
    if (line.starts_with("HTTP/")) {
        // A new head begins (after a followed redirect or an interim 1xx reply).
        transfer.head_complete = false;
        return line.size();
    }
    if (line != "\r\n" && line != "\n")
        return line.size();
    long status = 0;
    curl_easy_getinfo(transfer.easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200 && status >= 100)
        return line.size();
    transfer.head_complete = true;
    transfer.response.status = status;
    transfer.response.content_length = content_length_of(transfer.easy);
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
    if (transfer.request->on_piece)
        transfer.request->on_piece(piece, transfer.response.content_length);
    return piece;
}

std::unexpected<Error> fail(Failure failure, std::string detail, bool timed_out = false)
{
    return std::unexpected(Error { failure, std::move(detail), timed_out });
}

} // namespace

void init_http()
{
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::expected<Response, Error> perform(Request const& request)
{
    init_http();
    std::unique_ptr<CURL, EasyDeleter> easy(curl_easy_init());
    if (!easy)
        return fail(Failure::NoClient, "the HTTP client could not be created");
    CURL* const handle = easy.get();

    Transfer transfer;
    transfer.request = &request;
    transfer.easy = handle;

    std::unique_ptr<curl_slist, ListDeleter> headers;
    for (auto const& [name, value] : request.headers) {
        auto line = name + ": " + value;
        if (line.find_first_of("\r\n") != std::string::npos || name.empty())
            return fail(Failure::BadRequest, "invalid header value for " + name);
        curl_slist* appended = curl_slist_append(headers.get(), line.c_str());
        if (!appended)
            return fail(Failure::BadRequest, "out of memory");
        headers.release();
        headers.reset(appended);
    }
    if (request.body) {
        // libcurl would otherwise add headers of its own to a body: "Expect: 100-continue" to a
        // large one and a form content type to any.
        bool has_type = false;
        for (auto const& header : request.headers)
            has_type = has_type || platform::equal_ignoring_ascii_case(header.first, "Content-Type");
        for (char const* line : { "Expect:", "Content-Type:" }) {
            if (std::string_view(line) == "Content-Type:" && has_type)
                continue;
            curl_slist* appended = curl_slist_append(headers.get(), line);
            if (!appended)
                return fail(Failure::BadRequest, "out of memory");
            headers.release();
            headers.reset(appended);
        }
    }

    bool ok = curl_easy_setopt(handle, CURLOPT_URL, request.url.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, "http,https") == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, request.method.c_str()) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_TIMEOUT_MS, static_cast<long>(request.total_limit.count())) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, on_header) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, on_body) == CURLE_OK;
    ok = ok && curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer) == CURLE_OK;
    if (request.redirects == Redirects::HttpsOnly) {
        ok = ok && curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 1L) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_MAXREDIRS, 10L) == CURLE_OK;
        ok = ok && curl_easy_setopt(handle, CURLOPT_REDIR_PROTOCOLS_STR, "https") == CURLE_OK;
    }
    if (request.method == "HEAD")
        ok = ok && curl_easy_setopt(handle, CURLOPT_NOBODY, 1L) == CURLE_OK;
    if (request.body) {
        ok = ok && curl_easy_setopt(handle, CURLOPT_POSTFIELDS, request.body->data()) == CURLE_OK;
        ok = ok
            && curl_easy_setopt(handle, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body->size()))
                == CURLE_OK;
    }
    if (headers)
        ok = ok && curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()) == CURLE_OK;
    if (!request.ca_file.empty())
        ok = ok && curl_easy_setopt(handle, CURLOPT_CAINFO, request.ca_file.c_str()) == CURLE_OK;
    if (!ok)
        return fail(Failure::BadRequest, "the request could not be set up");

    CURLcode const result = curl_easy_perform(handle);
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
        return fail(Failure::BadRequest, curl_easy_strerror(result));
    case CURLE_UNSUPPORTED_PROTOCOL:
    case CURLE_TOO_MANY_REDIRECTS:
        // The reply that counts never came: a redirect was refused or went round in circles.
        return fail(Failure::NoResponse, curl_easy_strerror(result));
    default:
        return fail(transfer.head_complete ? Failure::BrokenAfterHead : Failure::NoResponse, curl_easy_strerror(result),
            result == CURLE_OPERATION_TIMEDOUT);
    }
    long status = 0;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &status);
    transfer.response.status = status;
    return std::move(transfer.response);
}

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
