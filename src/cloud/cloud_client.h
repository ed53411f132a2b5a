#pragma once

#include "cloud/cloud_context.h"
#include "core/json_value.h"
#include "net/http.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

// The one way the cloud commands talk to the cloud service: every request is built here and
// every reply is read here into a JSON value or one message fit to show.
namespace cloud {

// The cap on a reply that holds JSON; the archive download has its own.
inline constexpr std::size_t REPLY_CAP = 32'768;

inline constexpr char const* NO_CLIENT_MESSAGE = "Couldn't start the cloud connection.";
inline constexpr char const* UNREACHABLE_MESSAGE = "Can't reach Vask Cloud. Your local setup still works.";
inline constexpr char const* TOO_LARGE_MESSAGE = "Cloud response is too large.";
inline constexpr char const* INTERRUPTED_MESSAGE = "Download was interrupted.";
inline constexpr char const* SLOW_REPLY_MESSAGE = "Vask Cloud is answering too slowly. Try again in a moment.";
inline constexpr char const* BROKEN_REPLY_MESSAGE = "The connection to Vask Cloud broke off. Try again.";
inline constexpr char const* UNEXPECTED_RESPONSE_MESSAGE = "The service sent an unexpected response.";
inline constexpr char const* REQUEST_FAILED_MESSAGE = "Cloud request failed.";

// A request for `origin` joined with `path` as plain text, ready to send: the context's time
// limit and trust, no redirects followed, and with a token the header "Authorization"
// "Bearer <token>", the only place a token is ever put. Callers add their body and headers.
[[nodiscard]] net::Request cloud_request(CloudContext const&, std::string method, std::string_view origin,
    std::string_view path, std::optional<std::string_view> token = std::nullopt);

// Gives the request `value` as compact JSON, with "Content-Type" "application/json" unless the
// request names a content type already.
void set_json_body(net::Request&, nlohmann::ordered_json const& value);

struct CloudFailure {
    net::Failure failure;
    bool timed_out = false;
    // What the user reads: NO_CLIENT_MESSAGE, UNREACHABLE_MESSAGE when no response came (callers
    // that word this case their own way look at `failure`), TOO_LARGE_MESSAGE or
    // INTERRUPTED_MESSAGE.
    std::string message;
};

// Sends the request and reads the whole body, at most `cap` bytes (a body of exactly the cap is
// read; more is refused before more than the cap is held). The status is the caller's business.
[[nodiscard]] std::expected<net::Response, CloudFailure> read_capped_body(net::Request request, std::size_t cap);

// The JSON value of a received reply with status 2xx, or one message: a body that is not JSON,
// whatever its status, is UNEXPECTED_RESPONSE_MESSAGE; any other status gives the reply's text
// `error` unchanged, or REQUEST_FAILED_MESSAGE.
[[nodiscard]] std::expected<core::json::Value, std::string> read_cloud_value(net::Response const&);

// Sends the request, reads its body within REPLY_CAP and then the value as `read_cloud_value`
// does; the failures of `read_capped_body` give their message, but for an answer that stops
// part-way, which is no download: SLOW_REPLY_MESSAGE when the time limit ran out, else
// BROKEN_REPLY_MESSAGE.
[[nodiscard]] std::expected<core::json::Value, std::string> read_cloud_reply(net::Request request);

} // namespace cloud
