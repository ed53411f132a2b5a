/*
 * Classifies single bytes and percent-encodes text for the URL and host parsers. The encode sets
 * build on one another, from control characters up to the userinfo set, and are passed as
 * functions to percent_encode_into, which encode calls for each byte. Nothing here depends on the
 * locale or keeps state.
 */
#include "cloud/url_text.h"

namespace cloud::url_text {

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
// Changes ASCII letters only; the bytes of a UTF-8 sequence pass through untouched.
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

// Expects a character that is_hex accepts; "B" and "b" both give 11.
int hex_value(char c)
{
    if (is_digit(c))
        return c - '0';
    return lower(c) - 'a' + 10;
}

void percent_encode_into(std::string& out, char c, bool (*in_set)(unsigned char))
{
    // A plain char may be negative, which would make the digit index below negative.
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
    // Includes every byte of a non-ASCII UTF-8 character, so "é" is written as "%C3%A9".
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
    // The range from "[" to "]" also takes in the backslash between them.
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

// No set contains "%", so existing escapes stay as they are and encoding twice changes nothing
// more.
std::string encode(std::string_view text, bool (*in_set)(unsigned char))
{
    std::string out;
    for (char c : text)
        percent_encode_into(out, c, in_set);
    return out;
}

} // namespace cloud::url_text
