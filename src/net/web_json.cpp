/*
 * Fetches a JSON document and reads single members out of it, giving nothing where a request fails
 * or a value has an unexpected kind. The typed readers go through `member`, which answers null for
 * what is absent, so a caller can look into nested objects without checking each step.
 */
#include "net/web_json.h"

#include "net/http.h"

namespace net {

std::optional<nlohmann::json> get_json(std::string const& url, JsonShape const& shape, JsonFetch const& fetch)
{
    Request request;
    request.url = url;
    request.total_limit = fetch.limit;
    request.redirects = Redirects::HttpsOnly;
    request.body_cap = JSON_BODY_CAP;
    request.read_error_body = false;
    request.ca_file = fetch.ca_file;
    auto const reply = perform(request);
    if (!reply || (reply->status >= 400 && reply->status <= 599))
        return std::nullopt;
    return read_shaped_json(reply->body, shape);
}

nlohmann::json const& member(nlohmann::json const& object, std::string_view key)
{
    // One null shared by all calls, so the reference returned for a missing member stays valid;
    // one to a found member lives only as long as `object` keeps it.
    static nlohmann::json const missing;
    if (!object.is_object())
        return missing;
    auto const found = object.find(key);
    return found == object.end() ? missing : *found;
}

std::optional<std::uint64_t> whole_number(nlohmann::json const& object, std::string_view key)
{
    // Non-negative integers are the only unsigned values the reader makes; a negative one, a
    // fraction, an exponent or a number past 2^64-1 has another kind.
    auto const& value = member(object, key);
    if (!value.is_number_unsigned())
        return std::nullopt;
    return value.get<std::uint64_t>();
}

std::optional<std::string> text(nlohmann::json const& object, std::string_view key)
{
    auto const& value = member(object, key);
    if (!value.is_string())
        return std::nullopt;
    return value.get<std::string>();
}

} // namespace net
