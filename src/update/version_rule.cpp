/*
 * Reads version text strictly and decides whether a release counts as an update.
 * `parse_semantic_version` cuts off the build part, then the pre-release part, and needs exactly
 * three numbers in what remains. The helpers work on views of the caller's text and keep no state.
 */
#include "update/version_rule.h"

#include <charconv>
#include <vector>

namespace update {

namespace {

bool is_digit(char c)
{
    return c >= '0' && c <= '9';
}

bool is_identifier_char(char c)
{
    return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// True for empty text too, so both callers rule that out first.
bool all_digits(std::string_view text)
{
    for (char c : text) {
        if (!is_digit(c))
            return false;
    }
    return true;
}

std::optional<std::uint64_t> read_number(std::string_view text)
{
    // "0" passes but "01" does not.
    if (text.empty() || !all_digits(text) || (text.size() > 1 && text.front() == '0'))
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A number beyond 64 bits, such as 18446744073709551616, ends in an error here and makes the
    // version unreadable instead of wrapping round.
    if (error != std::errc {} || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// Gives at least one part: "1..2" yields "1", "" and "2", and empty text yields one empty part.
// That is how "1.0.0-" gets refused.
std::vector<std::string_view> split_dots(std::string_view text)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto const dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos)
            return parts;
        text.remove_prefix(dot + 1);
    }
}

bool valid_identifiers(std::string_view text, bool numeric_without_leading_zero)
{
    for (auto identifier : split_dots(text)) {
        if (identifier.empty())
            return false;
        for (char c : identifier) {
            if (!is_identifier_char(c))
                return false;
        }
        // "01" is refused as a pre-release identifier but allowed in a build part, and "0a" passes
        // in both.
        if (numeric_without_leading_zero && all_digits(identifier) && identifier.size() > 1 && identifier.front() == '0')
            return false;
    }
    return true;
}

} // namespace

std::optional<manifest::SemanticVersion> parse_semantic_version(std::string_view text)
{
    manifest::SemanticVersion version;
    // The build part goes first because it may contain "-": in "1.0.0+a-b" the dash would
    // otherwise be taken for the start of a pre-release.
    auto const plus = text.find('+');
    if (plus != std::string_view::npos) {
        version.build = std::string(text.substr(plus + 1));
        if (!valid_identifiers(version.build, false))
            return std::nullopt;
        text = text.substr(0, plus);
    }
    // Only the first dash divides, so "1.0.0-rc-1" has the pre-release "rc-1".
    auto const dash = text.find('-');
    if (dash != std::string_view::npos) {
        version.pre_release = std::string(text.substr(dash + 1));
        if (!valid_identifiers(version.pre_release, true))
            return std::nullopt;
        text = text.substr(0, dash);
    }
    auto const core = split_dots(text);
    if (core.size() != 3)
        return std::nullopt;
    auto major = read_number(core[0]);
    auto minor = read_number(core[1]);
    auto patch = read_number(core[2]);
    if (!major || !minor || !patch)
        return std::nullopt;
    version.major = *major;
    version.minor = *minor;
    version.patch = *patch;
    return version;
}

bool update_differs(manifest::SemanticVersion const& running, manifest::SemanticVersion const& candidate)
{
    // Tests equality and no order, so a feed set back to 0.2.9 is offered to a running 0.3.0.
    return !(running == candidate);
}

} // namespace update
