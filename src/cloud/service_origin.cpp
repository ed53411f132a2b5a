/*
 * Turns a typed address into the bare origin text by parsing it, refusing whatever goes beyond an
 * origin, and writing it anew from the parsed parts.
 */
#include "cloud/service_origin.h"

#include "cloud/url.h"
#include "platform/unicode_text.h"

namespace cloud {

std::expected<std::string, std::string> check_service_origin(std::string_view typed)
{
    auto url = parse_url(platform::trim_white_space(typed));
    if (!url)
        return std::unexpected(ENTER_ADDRESS_MESSAGE);
    // An empty password passes as none, but a query or fragment refuses by being present, even
    // when empty.
    bool const bare_https_origin = url->scheme == "https" && url->host && !url->host->empty() && url->username.empty()
        && url->password.value_or("").empty() && !url->query && !url->fragment && url->path == "/";
    if (!bare_https_origin)
        return std::unexpected(BARE_ORIGIN_MESSAGE);
    auto origin = origin_text(*url);
    while (origin.ends_with('/'))
        origin.pop_back();
    return origin;
}

} // namespace cloud
