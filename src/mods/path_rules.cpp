/*
 * Decides by text alone which relative paths and mod ids are accepted. The checks build on one
 * another: a path is split at "/" and each component tested, the mod file rule adds roots and
 * extensions to that shape, and the cloud entry rule applies the mod file rule to what follows its
 * own prefix. The only state is constant tables, whose letter case has to match the folding done
 * before each lookup.
 */
#include "mods/path_rules.h"

#include "platform/ascii.h"
#include "platform/utf8.h"

#include <algorithm>
#include <array>
#include <string>
#include <vector>

namespace mods {

namespace {

// Kept in lower case because they are compared with a lowered path. The final "/" makes the match
// end at a whole folder name, so "contents/a.png" is not under "content/".
constexpr std::array<std::string_view, 3> ALLOWED_ROOTS { "content/", "platformcontent/", "extracontent/" };
constexpr std::string_view EXCLUDED_SUBTREE = "extracontent/luapackages/";
constexpr std::array<std::string_view, 19> BLOCKED_EXTENSIONS { "exe", "dll", "bat", "cmd", "ps1", "lua", "luau",
    "msi", "sys", "com", "scr", "vbs", "js", "jse", "wsf", "hta", "lnk", "url", "reg" };
constexpr std::array<std::string_view, 22> DEVICE_NAMES { "CON", "NUL", "AUX", "PRN", "COM1", "COM2", "COM3", "COM4",
    "COM5", "COM6", "COM7", "COM8", "COM9", "LPT1", "LPT2", "LPT3", "LPT4", "LPT5", "LPT6", "LPT7", "LPT8", "LPT9" };

// Keeps empty pieces, so "/a", "a//b" and "a/" each yield an empty component, which
// `is_safe_component` then refuses. The parts are views into `text` and must not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator)
{
    std::vector<std::string_view> parts;
    while (true) {
        auto const at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos)
            return parts;
        text.remove_prefix(at + 1);
    }
}

std::string upper_ascii(std::string_view text)
{
    std::string out(text);
    for (char& c : out) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 32);
    }
    return out;
}

bool is_safe_component(std::string_view component)
{
    if (component.empty() || component.back() == '.' || component.back() == ' ')
        return false;
    if (has_control_character(component))
        return false;
    // The stem ends at the first dot, not the last: "aux.tar.gz" gives "AUX" and is refused, while
    // "auxiliary.png" passes.
    auto const stem = upper_ascii(component.substr(0, component.find('.')));
    return std::ranges::find(DEVICE_NAMES, stem) == DEVICE_NAMES.end();
}

} // namespace

// In valid UTF-8 a byte 0xC2 always starts a character, and 0xC2 0x80 to 0xC2 0x9F are exactly
// U+0080 to U+009F, so the control characters can be found without decoding.
bool has_control_character(std::string_view text)
{
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto const byte = static_cast<unsigned char>(text[i]);
        if (byte < 0x20 || byte == 0x7F)
            return true;
        if (byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) <= 0x9F)
            return true;
    }
    return false;
}

bool is_safe_relative_path(std::string_view path)
{
    // UTF-8 is checked before the components because the control character search relies on valid
    // text.
    if (path.find_first_of("\\:") != std::string_view::npos || !platform::is_valid_utf8(path))
        return false;
    return std::ranges::all_of(split(path, '/'), is_safe_component);
}

bool is_allowed_mod_file(std::string_view path)
{
    auto const lower = platform::lower_ascii(path);
    if (std::ranges::none_of(ALLOWED_ROOTS, [&](std::string_view root) { return lower.starts_with(root); }))
        return false;
    if (!is_safe_relative_path(path) || lower.starts_with(EXCLUDED_SUBTREE))
        return false;
    // The text after the last "." of the whole path, so "content/x/.lua" counts as a ".lua" file.
    auto const dot = lower.rfind('.');
    // With no dot the whole path stands in as the extension; it matches nothing in the list, since
    // it holds the "/" of its root.
    std::string_view const extension = dot == std::string::npos ? std::string_view(lower) : std::string_view(lower).substr(dot + 1);
    return std::ranges::find(BLOCKED_EXTENSIONS, extension) == BLOCKED_EXTENSIONS.end();
}

bool is_mod_id_text(std::string_view id)
{
    return !id.empty() && std::ranges::all_of(id, [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
    });
}

bool is_valid_mod_id(std::string_view id)
{
    return id.size() <= 100 && is_mod_id_text(id);
}

bool is_cloud_entry_path(std::string_view name)
{
    if (!is_safe_relative_path(name))
        return false;
    if (name == "manifest.json")
        return true;
    auto const parts = split(name, '/');
    // The count is tested first, so the indexing here and below stays within the parts.
    if (parts.size() < 3 || parts[0] != "mods" || !is_valid_mod_id(parts[1]))
        return false;
    if (parts.size() == 3)
        return parts[2] == "mod.json";
    if (parts[2] != "files")
        return false;
    // The 3 counts the slashes after the first three parts: "mods/ab/files/content/a.png" gives 4
    // + 2 + 5 + 3 = 14, leaving "content/a.png".
    auto const prefix = parts[0].size() + parts[1].size() + parts[2].size() + 3;
    return is_allowed_mod_file(name.substr(prefix));
}

} // namespace mods
