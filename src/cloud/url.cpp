/*
 * Splits a URL into its parts and stores them in normal form. parse_url cleans the text, reads the
 * scheme and picks one of three routes: "file" keeps its remainder unparsed, a special scheme or
 * one followed by "//" goes through parse_authority_and_rest, and what is left has a path but no
 * host. Each route cuts the fragment off before the query, except for "file". The Url under
 * construction is moved along the route, and a part that breaks a rule drops it and gives none.
 */
#include "cloud/url.h"

#include "cloud/url_host.h"
#include "cloud/url_text.h"

#include <vector>

namespace cloud {

using namespace url_text;

namespace {

std::optional<std::uint16_t> default_port(std::string_view scheme)
{
    if (scheme == "http" || scheme == "ws")
        return 80;
    if (scheme == "https" || scheme == "wss")
        return 443;
    if (scheme == "ftp")
        return 21;
    return std::nullopt;
}

bool is_special(std::string_view scheme)
{
    // "file" is special although it has no default port, so it has to be named here.
    return default_port(scheme) || scheme == "file";
}

// --- Paths ----------------------------------------------------------------------------------

bool is_single_dot(std::string_view segment)
{
    // The path set does not encode "%", so an escaped dot reaches this test as typed and still
    // counts as a dot.
    return segment == "." || lower_text(segment) == "%2e";
}

bool is_double_dot(std::string_view segment)
{
    auto const text = lower_text(segment);
    return text == ".." || text == ".%2e" || text == "%2e." || text == "%2e%2e";
}

// The path state of the standard for a URL with a host, starting after the authority.
std::string parse_path(std::string_view input, bool special)
{
    std::vector<std::string> segments;
    bool const leading_slash = !input.empty() && (input.front() == '/' || (special && input.front() == '\\'));
    // An empty path becomes "/" for a special scheme, through one empty segment, but stays empty
    // for others.
    if (leading_slash)
        input.remove_prefix(1);
    else if (!special && input.empty())
        return "";
    std::string buffer;
    // Runs one step past the last character so that the final segment is closed by the same code
    // as those before a slash.
    for (std::size_t i = 0; i <= input.size(); ++i) {
        bool const at_end = i == input.size();
        char const c = at_end ? '\0' : input[i];
        bool const is_slash = !at_end && (c == '/' || (special && c == '\\'));
        if (!at_end && !is_slash) {
            percent_encode_into(buffer, c, in_path_set);
            continue;
        }
        // ".." removes the segment before it, or nothing at the root: "/a/b/../c" gives "/a/c". At
        // the end of the path it leaves an empty segment, so "/a/b/.." gives "/a/" with its slash.
        if (is_double_dot(buffer)) {
            if (!segments.empty())
                segments.pop_back();
            if (!is_slash)
                segments.emplace_back();
        } else if (is_single_dot(buffer)) {
            if (!is_slash)
                segments.emplace_back();
        } else {
            segments.push_back(buffer);
        }
        buffer.clear();
    }
    std::string path;
    for (auto const& segment : segments)
        path += "/" + segment;
    return path;
}

// Authority, path, query and fragment of a URL whose scheme has been read and whose text after
// "scheme:" and the slashes is `rest`.
std::optional<Url> parse_authority_and_rest(Url url, std::string_view rest, bool special)
{
    auto const authority_end = rest.find_first_of(special ? "/\\?#" : "/?#");
    std::string_view authority = rest.substr(0, authority_end);
    // substr throws when it starts past the end, so a URL that ends with its authority needs a
    // case of its own.
    std::string_view after = authority_end == std::string_view::npos ? std::string_view {} : rest.substr(authority_end);

    // The last "@" ends the credentials; earlier ones belong to them and are encoded, so
    // "a@b@host" has the username "a%40b".
    if (auto const at = authority.rfind('@'); at != std::string_view::npos) {
        auto const credentials = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        if (authority.empty())
            return std::nullopt;
        // Only the first colon separates; later ones are part of the password and become "%3A".
        auto const colon = credentials.find(':');
        url.username = encode(credentials.substr(0, colon), in_userinfo_set);
        if (colon != std::string_view::npos)
            url.password = encode(credentials.substr(colon + 1), in_userinfo_set);
    }

    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    bool inside_brackets = false;
    // Colons inside brackets belong to an IPv6 address: "[::1]:8080" splits into "[::1]" and
    // "8080".
    for (std::size_t i = 0; i < authority.size(); ++i) {
        if (authority[i] == '[')
            inside_brackets = true;
        else if (authority[i] == ']')
            inside_brackets = false;
        else if (authority[i] == ':' && !inside_brackets) {
            host_text = authority.substr(0, i);
            port_text = authority.substr(i + 1);
            break;
        }
    }
    // A port needs a host under any scheme, whereas an empty host without a port is refused only
    // for the special ones.
    if (port_text && host_text.empty())
        return std::nullopt;
    if (special && host_text.empty())
        return std::nullopt;
    auto host = parse_host(host_text, special);
    if (!host)
        return std::nullopt;
    url.host = std::move(*host);

    // A colon with nothing after it counts as no port.
    if (port_text && !port_text->empty()) {
        if (port_text->find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::uint64_t port = 0;
        for (char c : *port_text) {
            port = port * 10 + static_cast<std::uint64_t>(c - '0');
            // Tested after each digit, so a long run of digits cannot overflow; leading zeros do
            // no harm, and "00080" is 80.
            if (port > 65535)
                return std::nullopt;
        }
        // A scheme without a default compares unequal to every number, so its port is always kept.
        if (default_port(url.scheme) != port)
            url.port = static_cast<std::uint16_t>(port);
    }

    // The fragment goes first because a "?" after "#" belongs to it: "/a#b?c" has the fragment
    // "b?c" and no query.
    auto const fragment_start = after.find('#');
    if (fragment_start != std::string_view::npos) {
        url.fragment = encode(after.substr(fragment_start + 1), in_fragment_set);
        after = after.substr(0, fragment_start);
    }
    auto const query_start = after.find('?');
    if (query_start != std::string_view::npos) {
        url.query = encode(after.substr(query_start + 1), special ? in_special_query_set : in_query_set);
        after = after.substr(0, query_start);
    }
    url.path = parse_path(after, special);
    return url;
}

} // namespace

std::optional<std::uint16_t> Url::effective_port() const
{
    return port ? port : default_port(scheme);
}

std::optional<Url> parse_url(std::string_view text)
{
    // Leading and trailing C0 controls and spaces go, and so do tabs and line breaks anywhere.
    while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20)
        text.remove_prefix(1);
    while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20)
        text.remove_suffix(1);
    // This copy must outlive the parsing, since the views taken below point into it; the Url holds
    // strings of its own.
    std::string input;
    for (char c : text) {
        if (c != '\t' && c != '\n' && c != '\r')
            input += c;
    }

    if (input.empty() || !is_alpha(input.front()))
        return std::nullopt;
    std::size_t colon = 1;
    while (colon < input.size()
        && (is_alpha(input[colon]) || is_digit(input[colon]) || input[colon] == '+' || input[colon] == '-'
            || input[colon] == '.'))
        ++colon;
    // Without a scheme the text is a relative reference, which cannot be resolved without a base.
    if (colon == input.size() || input[colon] != ':')
        return std::nullopt;

    Url url;
    url.scheme = lower_text(std::string_view(input).substr(0, colon));
    std::string_view rest = std::string_view(input).substr(colon + 1);
    bool const special = is_special(url.scheme);

    if (url.scheme == "file") {
        // Not a form the program ever uses: read leniently, without a host.
        url.path = std::string(rest);
        return url;
    }
    if (special) {
        while (!rest.empty() && (rest.front() == '/' || rest.front() == '\\'))
            rest.remove_prefix(1);
        return parse_authority_and_rest(std::move(url), rest, true);
    }
    if (rest.starts_with("//"))
        return parse_authority_and_rest(std::move(url), rest.substr(2), false);

    // A path without host, or an opaque path such as "mailto:someone": never a failure here.
    auto const fragment_start = rest.find('#');
    if (fragment_start != std::string_view::npos) {
        url.fragment = encode(rest.substr(fragment_start + 1), in_fragment_set);
        rest = rest.substr(0, fragment_start);
    }
    auto const query_start = rest.find('?');
    if (query_start != std::string_view::npos) {
        url.query = encode(rest.substr(query_start + 1), in_query_set);
        rest = rest.substr(0, query_start);
    }
    // Kept as typed: neither encoded nor cleared of dot segments.
    url.path = std::string(rest);
    return url;
}

std::string origin_text(Url const& url)
{
    std::string text = url.scheme;
    text += "://";
    text += url.host.value_or("");
    if (url.port) {
        text += ':';
        text += std::to_string(*url.port);
    }
    return text;
}

} // namespace cloud
