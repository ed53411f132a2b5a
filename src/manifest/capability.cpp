/*
 * Decides which of the shell's own commands a window may call and which addresses the link opener
 * accepts. default_capability builds the lists as plain strings, and the checks compare calls
 * against them: check_shell_command by exact equality, opener_allows by glob pattern.
 * is_shell_command tells the shell's commands from the program's own by their prefix. Whatever is
 * not listed is refused, so a new window label or command has to be added to the lists before it
 * works.
 */
#include "manifest/capability.h"

#include <algorithm>
#include <initializer_list>

namespace manifest {

namespace {

// Writes names in the same form a call carries, since the check compares whole strings: "event"
// with "emit" becomes "plugin:event|emit".
void add_plugin(std::vector<std::string>& into, std::string_view plugin, std::initializer_list<char const*> commands)
{
    for (auto const* command : commands)
        into.push_back("plugin:" + std::string(plugin) + "|" + command);
}

} // namespace

Capability default_capability()
{
    Capability capability;
    capability.windows = { "main", "crosshair", "panel" };
    auto& allowed = capability.allowed_commands;
    add_plugin(allowed, "app",
        { "bundle_type", "identifier", "name", "register_listener", "remove_listener", "supports_multiple_windows",
            "version", "shell_version" });
    add_plugin(allowed, "dialog", { "message", "open", "save" });
    add_plugin(allowed, "event", { "emit", "emit_to", "listen", "unlisten" });
    add_plugin(allowed, "image", { "from_bytes", "from_path", "new", "rgba", "size" });
    add_plugin(allowed, "menu",
        { "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new", "popup", "prepend",
            "remove", "remove_at", "set_accelerator", "set_as_app_menu", "set_as_help_menu_for_nsapp",
            "set_as_window_menu", "set_as_windows_menu_for_nsapp", "set_checked", "set_enabled", "set_icon", "set_text",
            "text" });
    add_plugin(allowed, "opener", { "open_url", "reveal_item_in_dir" });
    add_plugin(allowed, "path",
        { "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve", "resolve_directory" });
    add_plugin(allowed, "resources", { "close" });
    add_plugin(allowed, "tray",
        { "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_icon_with_as_template",
            "set_menu", "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
            "set_visible" });
    add_plugin(
        allowed, "webview", { "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size" });
    add_plugin(allowed, "window",
        { "activity_name", "available_monitors", "close", "current_monitor", "cursor_position", "get_all_windows",
            "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top", "is_closable",
            "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable", "is_maximized",
            "is_minimizable", "is_minimized", "is_resizable", "is_visible", "minimize", "monitor_from_point",
            "outer_position", "outer_size", "primary_monitor", "scale_factor", "scene_identifier", "start_dragging",
            "theme", "title", "toggle_maximize" });
    // Gives the list one fixed order however the groups above are arranged. check_shell_command
    // searches from front to back and does not rely on the order.
    std::sort(allowed.begin(), allowed.end());
    capability.opener_url_scope = { "mailto:*", "tel:*", "http://*", "https://*" };
    return capability;
}

bool is_shell_command(std::string_view command)
{
    return command.starts_with("plugin:");
}

std::expected<void, std::string> check_shell_command(
    Capability const& capability, std::string_view label, bool own_page, std::string_view command)
{
    // One text serves all three refusals, so the caller cannot tell from it whether the page, the
    // window or the command was the reason.
    auto refused = std::unexpected("Command " + std::string(command) + " not allowed by ACL");
    if (!own_page)
        return refused;
    if (std::find(capability.windows.begin(), capability.windows.end(), label) == capability.windows.end())
        return refused;
    auto const& allowed = capability.allowed_commands;
    if (std::find(allowed.begin(), allowed.end(), command) == allowed.end())
        return refused;
    return {};
}

bool glob_matches(std::string_view pattern, std::string_view text)
{
    // Iterative matcher with one back-tracking point: linear in practice, never recursive.
    std::size_t p = 0, t = 0, star = std::string_view::npos, mark = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            // Remembers where the star stands and where its text begins. The star takes no text at
            // first and grows only when a later mismatch forces it to. A later star replaces an
            // earlier one, since it can absorb whatever the earlier one would have given up.
            star = p++;
            mark = t;
        } else if (star != std::string_view::npos) {
            // Lets the star take one more byte and retries what follows it. For "*ab" against
            // "aab", the "b" fails at the second "a"; mark goes from 0 to 1, and "ab" then matches
            // the rest.
            p = star + 1;
            t = ++mark;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

bool opener_allows(Capability const& capability, std::string_view url)
{
    // An empty scope allows nothing, because any_of is false for an empty range.
    return std::any_of(capability.opener_url_scope.begin(), capability.opener_url_scope.end(),
        [&](std::string const& pattern) { return glob_matches(pattern, url); });
}

std::string opener_refusal(std::string_view url, std::string_view with_program)
{
    auto text = "Not allowed to open url " + std::string(url);
    if (!with_program.empty())
        text += " with " + std::string(with_program);
    return text;
}

} // namespace manifest
