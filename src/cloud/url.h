#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Absolute URLs read as the WHATWG URL standard reads them, as far as the cloud client needs:
// the service origin typed by the user and the sign-in address sent by the service. The parser
// keeps the standard's leniency (an upper-case scheme or host, the default port written out,
// "\" for "/", missing slashes after "https:") so that what a browser accepts is accepted here.
namespace cloud {

struct Url {
    std::string scheme; // lower case, without ":"
    std::string username; // empty when none
    std::optional<std::string> password;
    std::optional<std::string> host; // serialised: lower-case ASCII domain, dotted IPv4, or "[...]" IPv6
    std::optional<std::uint16_t> port; // absent when none or the scheme's default
    std::string path; // serialised; "/" for a bare origin of a special scheme
    std::optional<std::string> query; // present, possibly empty, when the text had "?"
    std::optional<std::string> fragment;

    // The port that a connection uses: the given one or the scheme's default.
    [[nodiscard]] std::optional<std::uint16_t> effective_port() const;
};

// Parses `text` as an absolute URL with no base; none when the standard's parser fails.
[[nodiscard]] std::optional<Url> parse_url(std::string_view text);

// Scheme, "://", host and, when not the default, ":" and the port.
[[nodiscard]] std::string origin_text(Url const&);

} // namespace cloud
