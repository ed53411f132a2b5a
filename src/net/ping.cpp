/*
 * Checks an address, runs the ping program on it once and reads the reply time out of the text it
 * prints. `ping_ms` lets `is_ping_address` decide before anything is started, then picks a parser
 * by the kind of output the program reports. Both parsers work on the one line found by its TTL
 * marker, so times printed elsewhere, as in a summary, do not count. Both turn digits into a
 * number through `to_u32`, and a fault at any step ends as an empty result.
 */
#include "net/ping.h"

#include <charconv>

namespace net {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

// The first line holding `marker`, the carriage return of a CRLF line dropped.
std::optional<std::string_view> first_line_with(std::string_view output, std::string_view marker)
{
    while (!output.empty()) {
        auto const end = output.find('\n');
        auto line = output.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        if (line.find(marker) != std::string_view::npos)
            return line;
        // The last line may lack a newline. It has been searched by now, and the loop must end
        // here: `npos + 1` wraps to 0, which would remove nothing and repeat for ever.
        if (end == std::string_view::npos)
            break;
        output.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::optional<std::uint32_t> to_u32(std::string_view digits)
{
    std::uint32_t value = 0;
    auto const [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // `from_chars` accepts a number at the front of other text, so the end is compared too: "12x"
    // would otherwise read as 12. A value past 32 bits comes back as an error.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return std::nullopt;
    return value;
}

} // namespace

bool is_ping_address(std::string_view address)
{
    int parts = 0;
    while (true) {
        std::size_t length = 0;
        while (length < address.size() && is_digit(address[length]))
            ++length;
        if (length == 0 || length > 3)
            return false;
        auto const value = to_u32(address.substr(0, length));
        if (!value || *value > 255)
            return false;
        ++parts;
        address.remove_prefix(length);
        if (address.empty())
            return parts == 4;
        // "1.2.3.4." is refused here by the count; "1.2.3." passes and fails on the next turn,
        // where no digit follows the dot.
        if (address.front() != '.' || parts == 4)
            return false;
        address.remove_prefix(1);
    }
}

std::optional<std::uint32_t> parse_windows_ping(std::string_view output)
{
    auto const line = first_line_with(output, "TTL=");
    if (!line)
        return std::nullopt;
    auto const ms = line->find("ms");
    if (ms == std::string_view::npos)
        return std::nullopt;
    // Walks back from the unit, so the word before the number does not matter. With no digit there
    // the text is empty and `to_u32` gives nothing.
    auto start = ms;
    while (start > 0 && is_digit((*line)[start - 1]))
        --start;
    return to_u32(line->substr(start, ms - start));
}

std::optional<std::uint32_t> parse_linux_ping(std::string_view output)
{
    auto const line = first_line_with(output, "ttl=");
    if (!line)
        return std::nullopt;
    auto const time = line->find("time=");
    if (time == std::string_view::npos)
        return std::nullopt;
    auto rest = line->substr(time + 5);
    std::size_t whole = 0;
    while (whole < rest.size() && is_digit(rest[whole]))
        ++whole;
    auto const value = to_u32(rest.substr(0, whole));
    if (!value)
        return std::nullopt;
    rest.remove_prefix(whole);
    // The fraction is skipped, not rounded: "23.9 ms" gives 23. A dot with no digit after it
    // refuses the line.
    if (rest.starts_with('.')) {
        std::size_t fraction = 1;
        while (fraction < rest.size() && is_digit(rest[fraction]))
            ++fraction;
        if (fraction == 1)
            return std::nullopt;
        rest.remove_prefix(fraction);
    }
    if (rest.starts_with(' '))
        rest.remove_prefix(1);
    if (!rest.starts_with("ms"))
        return std::nullopt;
    // The Windows program prints "<1ms" for such a reply, which reads as 1; keep the two alike.
    return *value == 0 ? 1 : *value;
}

std::optional<std::uint32_t> ping_ms(std::string const& address, platform::PingProgram& program)
{
    if (!is_ping_address(address))
        return std::nullopt;
    auto const output = program.run(address);
    if (!output)
        return std::nullopt;
    switch (program.output()) {
    case platform::PingOutput::Windows:
        return parse_windows_ping(*output);
    case platform::PingOutput::Linux:
        return parse_linux_ping(*output);
    }
    return std::nullopt;
}

} // namespace net
