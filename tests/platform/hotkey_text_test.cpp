/*
 * Feeds hotkey texts to `parse_hotkey` and checks the modifier bits and key name that come out, or
 * the exact message of a refusal. A text is a list of parts joined by plus signs, which must hold
 * one key and may hold modifiers. The parsed value keeps the key under one fixed name, and
 * `hotkey_text` writes it back in a form that parses to the same value.
 */
#include "platform/hotkey_text.h"

#include <gtest/gtest.h>

namespace {

using platform::MODIFIER_ALT;
using platform::MODIFIER_CTRL;
using platform::MODIFIER_SHIFT;
using platform::MODIFIER_SUPER;

TEST(HotkeyText, ParsesModifiersAndOneKey)
{
    struct Case {
        std::string_view text;
        unsigned modifiers;
        std::string_view key;
    };
    // Case, spaces around parts and the order of parts do not matter: "B+Ctrl" gives the Ctrl bit
    // and KeyB. A repeated modifier sets the same bit again, and a key alone has modifiers 0.
    // Short names and full ones meet in one key, as "1" becomes Digit1 and "Up" becomes ArrowUp.
    constexpr Case cases[] = {
        { "Ctrl+Shift+B", MODIFIER_CTRL | MODIFIER_SHIFT, "KeyB" },
        { "ctrl+shift+b", MODIFIER_CTRL | MODIFIER_SHIFT, "KeyB" },
        { " Ctrl + Shift + B ", MODIFIER_CTRL | MODIFIER_SHIFT, "KeyB" },
        { "B+Ctrl", MODIFIER_CTRL, "KeyB" },
        { "Control+Alt+Delete", MODIFIER_CTRL | MODIFIER_ALT, "Delete" },
        { "CmdOrCtrl+K", MODIFIER_CTRL, "KeyK" },
        { "CommandOrControl+KeyK", MODIFIER_CTRL, "KeyK" },
        { "Super+Space", MODIFIER_SUPER, "Space" },
        { "Option+F5", MODIFIER_ALT, "F5" },
        { "F24", 0, "F24" },
        { "Shift+1", MODIFIER_SHIFT, "Digit1" },
        { "Alt+Digit0", MODIFIER_ALT, "Digit0" },
        { "Ctrl+Up", MODIFIER_CTRL, "ArrowUp" },
        { "Ctrl+ArrowLeft", MODIFIER_CTRL, "ArrowLeft" },
        { "Ctrl+-", MODIFIER_CTRL, "Minus" },
        { "Ctrl+Numpad3", MODIFIER_CTRL, "Numpad3" },
        { "Ctrl+Ctrl+B", MODIFIER_CTRL, "KeyB" },
        { "Esc", 0, "Escape" },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto hotkey = platform::parse_hotkey(c.text);
        // Has to stop the test here, as the lines below read the value.
        ASSERT_TRUE(hotkey.has_value()) << hotkey.error();
        EXPECT_EQ(hotkey->modifiers, c.modifiers);
        EXPECT_EQ(hotkey->key, c.key);
    }
}

TEST(HotkeyText, RefusesWhatIsNoHotkey)
{
    struct Case {
        std::string_view text;
        std::string_view message;
    };
    // Blanks alone count as empty, while "Ctrl++B" splits into Ctrl, nothing and B and is refused
    // for the middle part. F0 and F25 lie outside the function keys, of which F24 is accepted
    // above. A part that is no modifier is taken for a key, so "Hyper" is reported as an unknown
    // key even though B follows.
    constexpr Case cases[] = {
        { "", "The hotkey is empty." },
        { "   ", "The hotkey is empty." },
        { "Ctrl+Shift", "The hotkey \"Ctrl+Shift\" names no key." },
        { "Ctrl+A+B", "The hotkey \"Ctrl+A+B\" names more than one key." },
        { "Ctrl++B", "The hotkey \"Ctrl++B\" has an empty part." },
        { "Ctrl+", "The hotkey \"Ctrl+\" has an empty part." },
        { "Ctrl+Banana", "The hotkey \"Ctrl+Banana\" names an unknown key \"Banana\"." },
        { "F0", "The hotkey \"F0\" names an unknown key \"F0\"." },
        { "F25", "The hotkey \"F25\" names an unknown key \"F25\"." },
        { "Hyper+B", "The hotkey \"Hyper+B\" names an unknown key \"Hyper\"." },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.text);
        auto hotkey = platform::parse_hotkey(c.text);
        ASSERT_FALSE(hotkey.has_value());
        EXPECT_EQ(hotkey.error(), c.message);
    }
}

TEST(HotkeyText, CanonicalTextParsesBack)
{
    for (auto text : { "Ctrl+Shift+B", "Super+Alt+F12", "Space", "Ctrl+Minus" }) {
        SCOPED_TRACE(text);
        auto hotkey = platform::parse_hotkey(text);
        ASSERT_TRUE(hotkey.has_value());
        auto again = platform::parse_hotkey(platform::hotkey_text(*hotkey));
        ASSERT_TRUE(again.has_value());
        // Values are compared and not texts, because the text may change on the way.
        EXPECT_EQ(*again, *hotkey);
    }
    // The written form has its own order and key names: Ctrl comes before Shift whatever the input
    // had, and b becomes KeyB.
    EXPECT_EQ(platform::hotkey_text(*platform::parse_hotkey("shift+ctrl+b")), "Ctrl+Shift+KeyB");
}

} // namespace
