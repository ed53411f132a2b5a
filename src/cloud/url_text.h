#pragma once

#include <string>
#include <string_view>

// Character classes and percent-encoding of the URL standard, shared by the URL parser's parts.
namespace cloud::url_text {

bool is_alpha(char);
bool is_digit(char);
bool is_hex(char);
char lower(char);
std::string lower_text(std::string_view);
int hex_value(char);

// The standard's percent-encode sets: true for a byte that must be written as "%XX".
bool in_c0_control_set(unsigned char);
bool in_fragment_set(unsigned char);
bool in_query_set(unsigned char);
bool in_special_query_set(unsigned char);
bool in_path_set(unsigned char);
bool in_userinfo_set(unsigned char);

void percent_encode_into(std::string& out, char, bool (*in_set)(unsigned char));
std::string encode(std::string_view, bool (*in_set)(unsigned char));

bool is_forbidden_host_code_point(char);
bool is_forbidden_domain_code_point(char);

} // namespace cloud::url_text
