/*
 * Checks whether an address belongs to the program's own pages, and wraps command answers as JSON.
 */
#include "shell/shell.h"

#include <nlohmann/json.hpp>

namespace shell {

bool is_own_origin(std::string_view address)
{
    constexpr std::string_view ORIGIN = "vask://localhost";
    if (!address.starts_with(ORIGIN))
        return false;
    auto rest = address.substr(ORIGIN.size());
    return rest.empty() || rest[0] == '/' || rest[0] == '?' || rest[0] == '#';
}

std::string reply_envelope(bool ok, std::string const& text)
{
    // On success the text is inserted unescaped, so it must already be JSON.
    if (ok)
        return "{\"ok\":true,\"value\":" + (text.empty() ? std::string("null") : text) + "}";
    auto message = nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
    return "{\"ok\":false,\"error\":" + message + "}";
}

} // namespace shell
