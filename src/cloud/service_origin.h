#pragma once

#include <expected>
#include <string>
#include <string_view>

namespace cloud {

inline constexpr char const* ENTER_ADDRESS_MESSAGE = "Enter the HTTPS address of your Vask service.";
inline constexpr char const* BARE_ORIGIN_MESSAGE = "Use an HTTPS service origin with no path, credentials or query.";

// Checks an address the user typed and gives the service origin it names: "https://", the host
// in its normalised form and a port other than 443, without a trailing "/". Surrounding white
// space is dropped. An address that is no absolute URL at all fails with ENTER_ADDRESS_MESSAGE;
// any other address that is not a bare HTTPS origin fails with BARE_ORIGIN_MESSAGE. Pure.
[[nodiscard]] std::expected<std::string, std::string> check_service_origin(std::string_view typed);

} // namespace cloud
