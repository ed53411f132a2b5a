#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace cloud {

// The URL standard's host parser: a bracketed IPv6 address, or for the special schemes
// (`special` true) a domain made ASCII by IDNA, lower-cased, and read as IPv4 when it ends in a
// number; for other schemes an opaque host. Gives the serialised host, or none on failure.
[[nodiscard]] std::optional<std::string> parse_host(std::string_view input, bool special);

} // namespace cloud
