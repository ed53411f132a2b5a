/*
 * Carries a cloud command from request to result in three steps: cloud_request builds,
 * read_capped_body sends and sorts transport failures, read_cloud_value judges status and JSON.
 * read_cloud_reply chains the last two; callers that need the status itself use them one by one.
 */
#include "cloud/cloud_client.h"

#include "platform/ascii.h"

#include <algorithm>

namespace cloud {

net::Request cloud_request(CloudContext const& context, std::string method, std::string_view origin,
    std::string_view path, std::optional<std::string_view> token)
{
    net::Request request;
    request.method = std::move(method);
    request.url = std::string(origin) + std::string(path);
    request.total_limit = context.request_limit;
    // A 3xx answer therefore comes back as a reply of its own, which read_cloud_value treats as a
    // failed request.
    request.redirects = net::Redirects::None;
    request.ca_file = context.ca_file;
    if (token)
        request.headers.emplace_back("Authorization", "Bearer " + std::string(*token));
    return request;
}

void set_json_body(net::Request& request, nlohmann::ordered_json const& value)
{
    request.body = value.dump();
    // Header names carry no case in HTTP, so "content-type" counts too. A caller with its own type
    // must add it before this call, or the request ends up with two.
    bool const typed = std::ranges::any_of(request.headers,
        [](auto const& header) { return platform::equal_ignoring_ascii_case(header.first, "Content-Type"); });
    if (!typed)
        request.headers.emplace_back("Content-Type", "application/json");
}

std::expected<net::Response, CloudFailure> read_capped_body(net::Request request, std::size_t cap)
{
    // Replaces whatever cap the request carried.
    request.body_cap = cap;
    auto response = net::perform(request);
    // Success means only that a whole reply arrived; a 404 or 500 passes here as well.
    if (response)
        return std::move(*response);
    auto const failure = response.error().failure;
    bool const timed_out = response.error().timed_out;
    // Without a default label, the compiler can warn when a new kind of failure is not handled
    // here.
    switch (failure) {
    case net::Failure::NoClient:
        return std::unexpected(CloudFailure { failure, timed_out, NO_CLIENT_MESSAGE });
    case net::Failure::TooLarge:
        return std::unexpected(CloudFailure { failure, timed_out, TOO_LARGE_MESSAGE });
    case net::Failure::BrokenAfterHead:
        return std::unexpected(CloudFailure { failure, timed_out, INTERRUPTED_MESSAGE });
    case net::Failure::BadRequest:
    case net::Failure::NoResponse:
        break;
    }
    return std::unexpected(CloudFailure { failure, timed_out, UNREACHABLE_MESSAGE });
}

std::expected<core::json::Value, std::string> read_cloud_value(net::Response const& response)
{
    // Read before the status is looked at: an error page that is not JSON says nothing usable.
    auto value = core::json::parse_strict(response.body);
    if (!value)
        return std::unexpected(UNEXPECTED_RESPONSE_MESSAGE);
    if (response.status >= 200 && response.status <= 299)
        return std::move(*value);
    // With status 409, {"error":"Busy"} gives "Busy", while {"error":5} or a JSON array falls
    // through to the general message.
    if (value->is_object()) {
        if (auto const* error = value->find("error"); error && error->is_string())
            return std::unexpected(error->as_string());
    }
    return std::unexpected(REQUEST_FAILED_MESSAGE);
}

std::expected<core::json::Value, std::string> read_cloud_reply(net::Request request)
{
    auto response = read_capped_body(std::move(request), REPLY_CAP);
    if (!response) {
        auto const& failed = response.error();
        // The wording for a download is replaced here, which is why CloudFailure carries
        // `timed_out` along with the message.
        if (failed.failure == net::Failure::BrokenAfterHead)
            return std::unexpected(failed.timed_out ? SLOW_REPLY_MESSAGE : BROKEN_REPLY_MESSAGE);
        return std::unexpected(failed.message);
    }
    return read_cloud_value(*response);
}

} // namespace cloud
