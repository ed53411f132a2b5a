#pragma once

#include <expected>
#include <string>
#include <string_view>
#include <vector>

// The one capability that limits the window shell's own commands ("plugin:<plug-in>|<command>").
// The program's own commands are never checked against it.
namespace manifest {

struct Capability {
    std::vector<std::string> windows; // labels allowed to call, matched exactly
    std::vector<std::string> allowed_commands; // full names, "plugin:window|minimize"
    std::vector<std::string> opener_url_scope; // glob patterns, "https://*"
};

// The capability of the application description: 101 commands for "main", "crosshair", "panel",
// local pages only, and the link opener's four URL patterns.
[[nodiscard]] Capability default_capability();

// Whether a call names one of the shell's own commands rather than one of the program's.
[[nodiscard]] bool is_shell_command(std::string_view command);

// Checks one call of a shell command. `own_page` is whether the calling page is the program's
// own (served from the embedded files, in its top frame); `label` is the calling window's, taken
// from the web view, never from the page. Fails with "Command {} not allowed by ACL".
[[nodiscard]] std::expected<void, std::string> check_shell_command(
    Capability const&, std::string_view label, bool own_page, std::string_view command);

// Whether the link opener may open this address: it must match one of the scope's patterns,
// where "*" stands for any text.
[[nodiscard]] bool opener_allows(Capability const&, std::string_view url);

// The opener's refusal text; `with_program` names the program asked to open it, when one was.
[[nodiscard]] std::string opener_refusal(std::string_view url, std::string_view with_program = {});

// Glob match with "*" (any text, "/" included) and "?" (one byte); everything else literal.
[[nodiscard]] bool glob_matches(std::string_view pattern, std::string_view text);

} // namespace manifest
