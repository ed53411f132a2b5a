#include "cloud/url.h"

#include <idn2.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace cloud {

namespace {

bool is_alpha(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}
bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}
bool is_hex(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}
char lower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

std::string lower_text(std::string_view text)
{
    std::string out(text);
    for (char& c : out)
        c = lower(c);
    return out;
}

int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    return lower(c) - 'a' + 10;
}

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
    return default_port(scheme) || scheme == "file";
}

std::string percent_decode(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && i + 2 < text.size() && is_hex(text[i + 1]) && is_hex(text[i + 2])) {
            out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

void percent_encode_into(std::string& out, char c, bool (*in_set)(unsigned char))
{
    auto const byte = static_cast<unsigned char>(c);
    if (!in_set(byte)) {
        out += c;
        return;
    }
    constexpr char digits[] = "0123456789ABCDEF";
    out += '%';
    out += digits[byte >> 4];
    out += digits[byte & 15];
}

bool in_c0_control_set(unsigned char c)
{
    return c < 0x20 || c > 0x7E;
}

bool in_fragment_set(unsigned char c)
{
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '<' || c == '>' || c == '`';
}

bool in_query_set(unsigned char c)
{
    return in_c0_control_set(c) || c == ' ' || c == '"' || c == '#' || c == '<' || c == '>';
}

bool in_special_query_set(unsigned char c)
{
    return in_query_set(c) || c == '\'';
}

bool in_path_set(unsigned char c)
{
    return in_query_set(c) || c == '?' || c == '^' || c == '`' || c == '{' || c == '}';
}

bool in_userinfo_set(unsigned char c)
{
    return in_path_set(c) || c == '/' || c == ':' || c == ';' || c == '=' || c == '@' || (c >= '[' && c <= ']')
        || c == '|';
}

bool is_forbidden_host_code_point(char c)
{
    switch (c) {
    case '\0':
    case '\t':
    case '\n':
    case '\r':
    case ' ':
    case '#':
    case '/':
    case ':':
    case '<':
    case '>':
    case '?':
    case '@':
    case '[':
    case '\\':
    case ']':
    case '^':
    case '|':
        return true;
    default:
        return false;
    }
}

bool is_forbidden_domain_code_point(char c)
{
    auto const byte = static_cast<unsigned char>(c);
    return is_forbidden_host_code_point(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// --- IPv4 -----------------------------------------------------------------------------------

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int radix = 10;
    if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x') {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    if (text.empty())
        return 0;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit;
        if (radix == 16 && is_hex(c))
            digit = hex_value(c);
        else if (radix == 10 && is_digit(c))
            digit = c - '0';
        else if (radix == 8 && c >= '0' && c <= '7')
            digit = c - '0';
        else
            return std::nullopt;
        value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
        if (value > 0xFFFFFFFFFFull) // far beyond any valid part; stops overflow
            value = 0xFFFFFFFFFFull;
    }
    return value;
}

std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        auto const end = text.find(separator, start);
        if (end == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

bool ends_in_a_number(std::string_view host)
{
    auto parts = split(host, '.');
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    auto const last = parts.back();
    if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos)
        return true;
    return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view host)
{
    auto parts = split(host, '.');
    if (parts.back().empty() && parts.size() > 1)
        parts.pop_back();
    if (parts.size() > 4)
        return std::nullopt;
    std::vector<std::uint64_t> numbers;
    for (auto part : parts) {
        auto number = parse_ipv4_number(part);
        if (!number)
            return std::nullopt;
        numbers.push_back(*number);
    }
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
        if (numbers[i] > 255)
            return std::nullopt;
    }
    std::uint64_t const limit = 1ull << (8 * (5 - numbers.size()));
    if (numbers.back() >= limit)
        return std::nullopt;
    std::uint64_t address = numbers.back();
    for (std::size_t i = 0; i + 1 < numbers.size(); ++i)
        address += numbers[i] << (8 * (3 - i));
    return std::to_string((address >> 24) & 255) + "." + std::to_string((address >> 16) & 255) + "."
        + std::to_string((address >> 8) & 255) + "." + std::to_string(address & 255);
}

// --- IPv6 -----------------------------------------------------------------------------------

std::optional<std::array<std::uint16_t, 8>> parse_ipv6(std::string_view input)
{
    std::array<std::uint16_t, 8> address {};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        compress = ++piece;
    }
    while (p < input.size()) {
        if (piece == 8)
            return std::nullopt;
        if (at(p) == ':') {
            if (compress != -1)
                return std::nullopt;
            ++p;
            compress = ++piece;
            continue;
        }
        unsigned value = 0;
        int length = 0;
        while (length < 4 && p < input.size() && is_hex(at(p))) {
            value = value * 16 + static_cast<unsigned>(hex_value(at(p)));
            ++p;
            ++length;
        }
        if (at(p) == '.' && p < input.size()) {
            if (length == 0)
                return std::nullopt;
            p -= static_cast<std::size_t>(length);
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (p < input.size()) {
                int ipv4_piece = -1;
                if (numbers_seen > 0) {
                    if (at(p) == '.' && numbers_seen < 4)
                        ++p;
                    else
                        return std::nullopt;
                }
                if (!is_digit(at(p)) || p >= input.size())
                    return std::nullopt;
                while (p < input.size() && is_digit(at(p))) {
                    int const number = at(p) - '0';
                    if (ipv4_piece == -1)
                        ipv4_piece = number;
                    else if (ipv4_piece == 0)
                        return std::nullopt;
                    else
                        ipv4_piece = ipv4_piece * 10 + number;
                    if (ipv4_piece > 255)
                        return std::nullopt;
                    ++p;
                }
                address[static_cast<std::size_t>(piece)]
                    = static_cast<std::uint16_t>(address[static_cast<std::size_t>(piece)] * 0x100 + ipv4_piece);
                ++numbers_seen;
                if (numbers_seen == 2 || numbers_seen == 4)
                    ++piece;
            }
            if (numbers_seen != 4)
                return std::nullopt;
            break;
        }
        if (p < input.size() && at(p) == ':') {
            ++p;
            if (p >= input.size())
                return std::nullopt;
        } else if (p < input.size()) {
            return std::nullopt;
        }
        address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    if (compress != -1) {
        int swaps = piece - compress;
        piece = 7;
        while (piece != 0 && swaps > 0) {
            std::swap(
                address[static_cast<std::size_t>(piece)], address[static_cast<std::size_t>(compress + swaps - 1)]);
            --piece;
            --swaps;
        }
    } else if (piece != 8) {
        return std::nullopt;
    }
    return address;
}

std::string serialise_ipv6(std::array<std::uint16_t, 8> const& address)
{
    // The first longest run of two or more zero pieces is written as "::".
    int best_start = -1;
    int best_length = 1;
    for (int i = 0; i < 8;) {
        if (address[static_cast<std::size_t>(i)] != 0) {
            ++i;
            continue;
        }
        int j = i;
        while (j < 8 && address[static_cast<std::size_t>(j)] == 0)
            ++j;
        if (j - i > best_length) {
            best_start = i;
            best_length = j - i;
        }
        i = j;
    }
    std::string out = "[";
    constexpr char digits[] = "0123456789abcdef";
    for (int i = 0; i < 8; ++i) {
        if (i == best_start) {
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::uint16_t const value = address[static_cast<std::size_t>(i)];
        std::string piece;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int const digit = (value >> shift) & 15;
            if (!piece.empty() || digit != 0 || shift == 0)
                piece += digits[digit];
        }
        out += piece;
        if (i != 7)
            out += ':';
    }
    return out + "]";
}

// --- Hosts ----------------------------------------------------------------------------------

std::optional<std::string> domain_to_ascii(std::string const& domain)
{
    bool ascii = true;
    for (char c : domain)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string result;
    if (ascii && lower_text(domain).find("xn--") == std::string::npos) {
        // For ASCII the standard's mapping only lower-cases.
        result = lower_text(domain);
    } else {
        char* output = nullptr;
        int const status = idn2_to_ascii_8z(domain.c_str(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
        if (status != IDN2_OK || output == nullptr) {
            std::free(output);
            return std::nullopt;
        }
        result = output;
        std::free(output);
    }
    if (result.empty())
        return std::nullopt;
    return result;
}

std::optional<std::string> parse_host(std::string_view input, bool special)
{
    if (!input.empty() && input.front() == '[') {
        if (input.back() != ']' || input.size() < 2)
            return std::nullopt;
        auto address = parse_ipv6(input.substr(1, input.size() - 2));
        if (!address)
            return std::nullopt;
        return serialise_ipv6(*address);
    }
    if (!special) {
        std::string out;
        for (char c : input) {
            if (is_forbidden_host_code_point(c))
                return std::nullopt;
            percent_encode_into(out, c, in_c0_control_set);
        }
        return out;
    }
    auto ascii = domain_to_ascii(percent_decode(input));
    if (!ascii)
        return std::nullopt;
    for (char c : *ascii) {
        if (is_forbidden_domain_code_point(c))
            return std::nullopt;
    }
    if (ends_in_a_number(*ascii))
        return parse_ipv4(*ascii);
    return ascii;
}

// --- Paths ----------------------------------------------------------------------------------

bool is_single_dot(std::string_view segment)
{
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
    if (leading_slash)
        input.remove_prefix(1);
    else if (!special && input.empty())
        return "";
    std::string buffer;
    for (std::size_t i = 0; i <= input.size(); ++i) {
        bool const at_end = i == input.size();
        char const c = at_end ? '\0' : input[i];
        bool const is_slash = !at_end && (c == '/' || (special && c == '\\'));
        if (!at_end && !is_slash) {
            percent_encode_into(buffer, c, in_path_set);
            continue;
        }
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

std::string encode(std::string_view text, bool (*in_set)(unsigned char))
{
    std::string out;
    for (char c : text)
        percent_encode_into(out, c, in_set);
    return out;
}

// Authority, path, query and fragment of a URL whose scheme has been read and whose text after
// "scheme:" and the slashes is `rest`.
std::optional<Url> parse_authority_and_rest(Url url, std::string_view rest, bool special)
{
    auto const authority_end = rest.find_first_of(special ? "/\\?#" : "/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view after = authority_end == std::string_view::npos ? std::string_view {} : rest.substr(authority_end);

    if (auto const at = authority.rfind('@'); at != std::string_view::npos) {
        auto const credentials = authority.substr(0, at);
        authority.remove_prefix(at + 1);
        if (authority.empty())
            return std::nullopt;
        auto const colon = credentials.find(':');
        url.username = encode(credentials.substr(0, colon), in_userinfo_set);
        if (colon != std::string_view::npos)
            url.password = encode(credentials.substr(colon + 1), in_userinfo_set);
    }

    std::string_view host_text = authority;
    std::optional<std::string_view> port_text;
    bool inside_brackets = false;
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
    if (port_text && host_text.empty())
        return std::nullopt;
    if (special && host_text.empty())
        return std::nullopt;
    auto host = parse_host(host_text, special);
    if (!host)
        return std::nullopt;
    url.host = std::move(*host);

    if (port_text && !port_text->empty()) {
        if (port_text->find_first_not_of("0123456789") != std::string_view::npos)
            return std::nullopt;
        std::uint64_t port = 0;
        for (char c : *port_text) {
            port = port * 10 + static_cast<std::uint64_t>(c - '0');
            if (port > 65535)
                return std::nullopt;
        }
        if (default_port(url.scheme) != port)
            url.port = static_cast<std::uint16_t>(port);
    }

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
