#pragma once

#include <expected>
#include <string>
#include <string_view>

// Hotkey texts such as "Ctrl+Shift+B": plain logic, usable by any module without a display.
namespace platform {

enum Modifier : unsigned {
    MODIFIER_NONE = 0,
    MODIFIER_CTRL = 1u << 0,
    MODIFIER_SHIFT = 1u << 1,
    MODIFIER_ALT = 1u << 2,
    MODIFIER_SUPER = 1u << 3,
};

struct Hotkey {
    unsigned modifiers = MODIFIER_NONE;
    // The key's canonical code: "KeyB", "Digit1", "F5", "Space", "ArrowUp", "Numpad3", "Minus"...
    std::string key;

    bool operator==(Hotkey const&) const = default;
};

// Reads a hotkey text: any number of modifiers and exactly one key joined by "+", in any order,
// without regard to letter case, with white space around each part ignored. Modifiers: "Ctrl"
// ("Control", "CmdOrCtrl", "CommandOrControl"), "Shift", "Alt" ("Option"), "Super" ("Meta", "Cmd",
// "Command"). Keys: letters, digits, "F1" to "F24", named keys and their code names ("KeyB",
// "Digit1", "Escape"), and the punctuation keys by character or name. Fails with a sentence.
[[nodiscard]] std::expected<Hotkey, std::string> parse_hotkey(std::string_view text);

// The canonical text of a hotkey, "Ctrl+Shift+KeyB", which parses back to the same hotkey.
[[nodiscard]] std::string hotkey_text(Hotkey const&);

} // namespace platform
