/*
 * Checks the host part of a URL and rewrites it in one normal form, so that equal hosts compare
 * equal as text. parse_host picks the route: text in brackets goes through parse_ipv6 and
 * serialise_ipv6, and the host of a non-special scheme is only checked and encoded. Any other host
 * is percent-decoded, made ASCII by domain_to_ascii and checked for forbidden characters, in that
 * order. If its last label then looks like a number, parse_ipv4 has the final word. A failure at
 * any stage gives none for the whole host.
 */
#include "cloud/url_host.h"

#include "cloud/url_text.h"
#include "platform/percent_decode.h"
#include "platform/utf8.h"

#include <idn2.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace cloud {

using namespace url_text;

namespace {

// --- IPv4 -----------------------------------------------------------------------------------

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    int radix = 10;
    // The prefix sets the base, so "0x10" is 16, "010" is 8 and "10" is 10.
    if (text.size() >= 2 && text[0] == '0' && lower(text[1]) == 'x') {
        radix = 16;
        text.remove_prefix(2);
    } else if (text.size() >= 2 && text[0] == '0') {
        radix = 8;
        text.remove_prefix(1);
    }
    // Only "0x" with no digits gets here, and it counts as zero.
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

// Keeps empty parts and gives at least one part even for empty text, so callers may use back()
// unchecked. The parts are views into `text`.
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
    // One trailing dot is ignored, so "1.2.3.4." still counts as an address.
    if (parts.back().empty()) {
        if (parts.size() == 1)
            return false;
        parts.pop_back();
    }
    auto const last = parts.back();
    // Digits alone are enough, even where they make no valid number: "a.09" is sent to parse_ipv4
    // and fails there as bad octal, instead of passing as a domain.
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
    // Starts as all zeros, which later stand for the pieces that "::" leaves out. `piece` is the
    // next index to fill, and `compress` is the index just after the "::", or -1 while there has
    // been none.
    std::array<std::uint16_t, 8> address {};
    int piece = 0;
    int compress = -1;
    std::size_t p = 0;
    auto at = [&](std::size_t i) -> char { return i < input.size() ? input[i] : '\0'; };
    if (at(p) == ':') {
        if (at(p + 1) != ':')
            return std::nullopt;
        p += 2;
        // The "::" takes up one piece itself, so it stands for at least one zero piece.
        compress = ++piece;
    }
    while (p < input.size()) {
        // All eight pieces are filled but text is left.
        if (piece == 8)
            return std::nullopt;
        // The colon after a piece is consumed further down, so one met here is the second of a
        // "::", which may occur only once.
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
        // A dot shows that the digits just read were the start of a dotted IPv4 tail. They are
        // given back and read again as decimal; the tail fills two pieces, so it may start at
        // index 6 at the latest.
        if (at(p) == '.' && p < input.size()) {
            if (length == 0)
                return std::nullopt;
            p -= static_cast<std::size_t>(length);
            if (piece > 6)
                return std::nullopt;
            int numbers_seen = 0;
            while (p < input.size()) {
                // -1 means no digit yet, which tells a lone "0" from a leading zero: "0" is
                // accepted and "01" refused.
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
                // Two decimal numbers share one piece: 192 then 168 gives 192 * 256 + 168, or
                // c0a8. That is why `piece` moves on only after the second and fourth.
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
            // A single colon may not end the address; in "1::" the second colon is still unread
            // here, so that passes.
            if (p >= input.size())
                return std::nullopt;
        } else if (p < input.size()) {
            return std::nullopt;
        }
        address[static_cast<std::size_t>(piece)] = static_cast<std::uint16_t>(value);
        ++piece;
    }
    // Moves the pieces after the "::" to the end, last one first, and zeros take their place. For
    // "1::2:3", `compress` is 2 and `piece` 4, so two swaps move indexes 3 and 2 to 7 and 6.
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
        // Without a "::", all eight pieces must be written out.
        return std::nullopt;
    }
    return address;
}

std::string serialise_ipv6(std::array<std::uint16_t, 8> const& address)
{
    // The first longest run of two or more zero pieces is written as "::".
    int best_start = -1;
    // Starting at 1 keeps a single zero piece from being shortened, and the strict comparison
    // below keeps the earlier of two equal runs: 1:0:0:2:0:0:3:4 becomes "1::2:0:0:3:4".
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
            // The piece before the run has already written one colon; at the very start there is
            // none, so both are written here.
            out += i == 0 ? "::" : ":";
            i += best_length - 1;
            continue;
        }
        std::uint16_t const value = address[static_cast<std::size_t>(i)];
        std::string piece;
        for (int shift = 12; shift >= 0; shift -= 4) {
            int const digit = (value >> shift) & 15;
            // Drops leading zeros but keeps the last digit, so that a zero piece is written as
            // "0".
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
    // NUL is a forbidden code point; a C string would also end at it, so "host%00.other" must not
    // get as far as the IDNA library.
    if (domain.find('\0') != std::string::npos)
        return std::nullopt;
    bool ascii = true;
    for (char c : domain)
        ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    std::string result;
    // A label with "xn--" is ASCII already but holds encoded Unicode, so it goes to the library to
    // be checked.
    if (ascii && lower_text(domain).find("xn--") == std::string::npos) {
        // For ASCII the standard's mapping only lower-cases.
        result = lower_text(domain);
    } else {
        auto codes = platform::utf8_code_points(domain);
        if (!codes)
            return std::nullopt;
        std::vector<std::uint32_t> const input(codes->begin(), codes->end());
        char* output = nullptr;
        // Nontransitional processing keeps letters such as "ß" distinct instead of turning them
        // into "ss". The library allocates the output, so it is copied and then freed, on the
        // failure path as well.
        int const status
            = idn2_to_ascii_4i2(input.data(), input.size(), &output, IDN2_NONTRANSITIONAL | IDN2_NFC_INPUT);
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

} // namespace

std::optional<std::string> parse_host(std::string_view input, bool special)
{
    if (!input.empty() && input.front() == '[') {
        // Nothing may follow the closing bracket; the port has been cut off by the caller.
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
    auto ascii = domain_to_ascii(platform::percent_decode(input));
    if (!ascii)
        return std::nullopt;
    // Checked after decoding and mapping, so a "/" written as "%2F" is refused like a plain one.
    for (char c : *ascii) {
        if (is_forbidden_domain_code_point(c))
            return std::nullopt;
    }
    if (ends_in_a_number(*ascii))
        return parse_ipv4(*ascii);
    return ascii;
}

} // namespace cloud
