/*
 * Turns typed hotkey texts into a modifier mask and one canonical key code, and turns such a pair
 * back into text. Parsing cuts the text at each "+", trims and lowercases the part, then tries it
 * as a modifier and after that as a key; the first part that fits neither ends the parse with a
 * sentence. Writing back uses the canonical codes, so the key lookup has to accept the lowercase
 * form of each code it can return, or a written hotkey would no longer parse. The lookup tables
 * are constant, and no state is kept between calls.
 */
#include "platform/hotkey_text.h"
#include "platform/ascii.h"

#include <algorithm>
#include <array>
#include <utility>

namespace platform {

namespace {

// Returns a view into the caller's text, so it is valid only as long as that text. Blank input
// gives an empty view.
std::string_view trim(std::string_view text)
{
    auto const space = " \t\r\n";
    auto first = text.find_first_not_of(space);
    if (first == std::string_view::npos)
        return {};
    // Some non-space character exists here, so the second search cannot fail: for " Ctrl " the
    // bounds are 1 and 4, giving length 4.
    return text.substr(first, text.find_last_not_of(space) - first + 1);
}

// Expects a token already in lower case; MODIFIER_NONE means "not a modifier" and sends the caller
// on to the key lookup.
unsigned modifier_of(std::string const& token)
{
    static constexpr std::array<std::pair<std::string_view, unsigned>, 12> MODIFIERS { {
        { "ctrl", MODIFIER_CTRL },
        { "control", MODIFIER_CTRL },
        { "cmdorctrl", MODIFIER_CTRL },
        { "commandorcontrol", MODIFIER_CTRL },
        { "cmdorcontrol", MODIFIER_CTRL },
        { "commandorctrl", MODIFIER_CTRL },
        { "shift", MODIFIER_SHIFT },
        { "alt", MODIFIER_ALT },
        { "option", MODIFIER_ALT },
        { "super", MODIFIER_SUPER },
        { "meta", MODIFIER_SUPER },
        { "cmd", MODIFIER_SUPER },
    } };
    if (token == "command")
        return MODIFIER_SUPER;
    for (auto const& [name, bit] : MODIFIERS) {
        if (name == token)
            return bit;
    }
    return MODIFIER_NONE;
}

// Expects a lowercase, non-empty token and gives an empty string for an unknown key.
std::string key_of(std::string const& token)
{
    if (token.size() == 1) {
        char c = token[0];
        // Lower and upper case ASCII letters lie 32 apart: "b" (98) becomes "KeyB" (66).
        if (c >= 'a' && c <= 'z')
            return std::string("Key") + static_cast<char>(c - 32);
        if (c >= '0' && c <= '9')
            return std::string("Digit") + c;
    }
    if (token.size() == 4 && token.starts_with("key") && token[3] >= 'a' && token[3] <= 'z')
        return std::string("Key") + static_cast<char>(token[3] - 32);
    if (token.size() == 6 && token.starts_with("digit") && token[5] >= '0' && token[5] <= '9')
        return std::string("Digit") + token[5];
    if (token.size() == 7 && token.starts_with("numpad") && token[6] >= '0' && token[6] <= '9')
        return std::string("Numpad") + token[6];
    // A lone "f" was taken as a letter above. At most two digits follow here, which keeps the
    // number conversion within range.
    if (token.size() >= 2 && token.size() <= 3 && token[0] == 'f') {
        auto digits = token.substr(1);
        // Refusing a leading zero leaves one spelling per key: "f5" gives "F5", while "f05" and
        // "f25" fall through to the table and match nothing.
        if (std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })
            && digits[0] != '0') {
            int number = std::stoi(digits);
            if (number >= 1 && number <= 24)
                return "F" + digits;
        }
    }
    // Short forms and characters share a code with the full name. A new code needs its own
    // lowercase name here too, and the array size must grow with the entries.
    static constexpr std::array<std::pair<std::string_view, std::string_view>, 48> NAMED { {
        { "space", "Space" },
        { "enter", "Enter" },
        { "return", "Enter" },
        { "tab", "Tab" },
        { "escape", "Escape" },
        { "esc", "Escape" },
        { "backspace", "Backspace" },
        { "delete", "Delete" },
        { "del", "Delete" },
        { "insert", "Insert" },
        { "home", "Home" },
        { "end", "End" },
        { "pageup", "PageUp" },
        { "pagedown", "PageDown" },
        { "up", "ArrowUp" },
        { "arrowup", "ArrowUp" },
        { "down", "ArrowDown" },
        { "arrowdown", "ArrowDown" },
        { "left", "ArrowLeft" },
        { "arrowleft", "ArrowLeft" },
        { "right", "ArrowRight" },
        { "arrowright", "ArrowRight" },
        { "-", "Minus" },
        { "minus", "Minus" },
        { "=", "Equal" },
        { "equal", "Equal" },
        { ",", "Comma" },
        { "comma", "Comma" },
        { ".", "Period" },
        { "period", "Period" },
        { "/", "Slash" },
        { "slash", "Slash" },
        { "\\", "Backslash" },
        { "backslash", "Backslash" },
        { ";", "Semicolon" },
        { "semicolon", "Semicolon" },
        { "'", "Quote" },
        { "quote", "Quote" },
        { "[", "BracketLeft" },
        { "bracketleft", "BracketLeft" },
        { "]", "BracketRight" },
        { "bracketright", "BracketRight" },
        { "`", "Backquote" },
        { "backquote", "Backquote" },
        { "printscreen", "PrintScreen" },
        { "pause", "Pause" },
        { "capslock", "CapsLock" },
        { "numlock", "NumLock" },
    } };
    for (auto const& [name, code] : NAMED) {
        if (name == token)
            return std::string(code);
    }
    return {};
}

} // namespace

std::expected<Hotkey, std::string> parse_hotkey(std::string_view text)
{
    Hotkey hotkey;
    // Checked apart from the loop so that blank text gets its own message instead of the one about
    // an empty part.
    if (trim(text).empty())
        return std::unexpected(std::string("The hotkey is empty."));
    std::size_t start = 0;
    while (true) {
        auto plus = text.find('+', start);
        // In "Ctrl+Shift+B" the separators are at 4 and 10, so the parts start at 0, 5 and 11.
        // After a trailing "+" the start equals the text's length, which still yields an empty
        // part and is refused below; "+" itself therefore cannot be given as a key character.
        auto part = trim(text.substr(start, plus == std::string_view::npos ? std::string_view::npos : plus - start));
        if (part.empty())
            return std::unexpected("The hotkey \"" + std::string(text) + "\" has an empty part.");
        auto token = lower_ascii(part);
        if (auto bit = modifier_of(token); bit != MODIFIER_NONE) {
            // Repeating a modifier changes nothing: "Ctrl+Control+B" sets the same bit twice.
            hotkey.modifiers |= bit;
        } else {
            auto key = key_of(token);
            if (key.empty())
                return std::unexpected(
                    "The hotkey \"" + std::string(text) + "\" names an unknown key \"" + std::string(part) + "\".");
            // Naming the same key twice, as in "A+A", is refused as well.
            if (!hotkey.key.empty())
                return std::unexpected("The hotkey \"" + std::string(text) + "\" names more than one key.");
            hotkey.key = key;
        }
        if (plus == std::string_view::npos)
            break;
        start = plus + 1;
    }
    // Reached with modifiers alone, such as "Ctrl+Shift".
    if (hotkey.key.empty())
        return std::unexpected("The hotkey \"" + std::string(text) + "\" names no key.");
    return hotkey;
}

// The modifier order is fixed, so equal hotkeys give equal text however they were typed:
// "shift+ctrl+b" comes back as "Ctrl+Shift+KeyB". An empty key would leave a trailing "+", which
// does not parse.
std::string hotkey_text(Hotkey const& hotkey)
{
    std::string text;
    if (hotkey.modifiers & MODIFIER_CTRL)
        text += "Ctrl+";
    if (hotkey.modifiers & MODIFIER_ALT)
        text += "Alt+";
    if (hotkey.modifiers & MODIFIER_SHIFT)
        text += "Shift+";
    if (hotkey.modifiers & MODIFIER_SUPER)
        text += "Super+";
    return text + hotkey.key;
}

} // namespace platform
