/*
 * Tests record values against the limits and words each refusal for the player. A breach function
 * returns nothing when the value passes, or else the first broken rule with its message.
 * flag_fault gives only the reason, which flags_breach wraps into full sentences. overlay_breach
 * judges a record on its own, while overlay_change_breach also looks at the stored one and lets
 * some excess through.
 */
#include "core/record_rules.h"

#include "core/grouped_number.h"
#include "platform/hotkey_text.h"

#include <algorithm>

namespace core {

namespace {

constexpr std::size_t SHOWN_NAME_BYTES = 60;

std::string plural(std::size_t count, char const* one, char const* many)
{
    return grouped_number(count) + " " + (count == 1 ? one : many);
}

// A name as a message quotes it: a long one is cut at a character's start, so that a name of a
// megabyte from a foreign file does not make the message a megabyte.
std::string shown(std::string_view name)
{
    if (name.size() <= SHOWN_NAME_BYTES)
        return std::string(name);
    auto end = SHOWN_NAME_BYTES;
    // name[end] is the first byte cut off. While it has the form 10xxxxxx it continues a
    // character, so the cut moves back: with a two-byte character at 59 and 60, end becomes 59 and
    // that character goes whole.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80)
        --end;
    return std::string(name.substr(0, end)) + "…";
}

bool is_name_character(char c)
{
    // Plain ranges, as isalnum would depend on the locale.
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

Breach hotkey_length_breach(std::size_t bytes)
{
    return { Rule::HotkeyLength,
        "Vask keeps a panel hotkey of at most " + grouped_number(MAX_HOTKEY_BYTES) + " bytes, not " + grouped_number(bytes)
            + ": choose a shorter one on the Overlay page." };
}

// Call only with a count above the limit, or the unsigned subtraction wraps round; 103 gives
// "delete 3".
Breach saved_breach(std::size_t count)
{
    return { Rule::SavedCrosshairs,
        "Vask keeps at most " + grouped_number(MAX_SAVED_CROSSHAIRS) + " saved crosshairs, not " + grouped_number(count) + ": delete "
            + grouped_number(count - MAX_SAVED_CROSSHAIRS) + " of them on the Overlay page." };
}

Breach notes_breach(std::size_t bytes)
{
    return { Rule::Notes,
        "Vask keeps panel notes of at most " + grouped_number(MAX_NOTES_BYTES) + " bytes, not " + grouped_number(bytes)
            + ": shorten them by " + plural(bytes - MAX_NOTES_BYTES, "byte", "bytes") + "." };
}

} // namespace

bool is_accent(std::string_view text)
{
    // The length is tested first, which keeps text[0] and begin() + 1 within the text.
    return text.size() == 7 && text[0] == '#' && std::all_of(text.begin() + 1, text.end(), [](char c) {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
    });
}

std::optional<std::string> flag_fault(std::string_view name, std::string_view value)
{
    if (name.empty() || name.size() > MAX_FLAG_NAME_BYTES || !std::ranges::all_of(name, is_name_character))
        return "its name isn't 1 to " + grouped_number(MAX_FLAG_NAME_BYTES) + " letters, digits or \"_\"";
    if (value.size() > MAX_FLAG_VALUE_BYTES)
        return "its value is " + grouped_number(value.size()) + " bytes long, more than " + grouped_number(MAX_FLAG_VALUE_BYTES);
    return std::nullopt;
}

std::optional<Breach> accent_breach(std::string_view accent)
{
    if (is_accent(accent))
        return std::nullopt;
    return Breach { Rule::Accent, "The accent colour isn't \"#\" and six hex digits: pick one on the Settings page." };
}

std::optional<Breach> favourites_breach(std::size_t count)
{
    if (count <= MAX_FAVOURITES)
        return std::nullopt;
    return Breach { Rule::Favourites,
        "Vask keeps at most " + grouped_number(MAX_FAVOURITES) + " favourite games, not " + grouped_number(count) + ": remove "
            + grouped_number(count - MAX_FAVOURITES) + " of them from your favourites." };
}

std::optional<Breach> overlay_breach(Overlay const& overlay)
{
    if (overlay.saved.size() > MAX_SAVED_CROSSHAIRS)
        return saved_breach(overlay.saved.size());
    if (overlay.hotkey.size() > MAX_HOTKEY_BYTES)
        return hotkey_length_breach(overlay.hotkey.size());
    if (overlay.notes.size() > MAX_NOTES_BYTES)
        return notes_breach(overlay.notes.size());
    // Parsed last, so the hotkey quoted in the message is at most MAX_HOTKEY_BYTES long.
    if (auto hotkey = platform::parse_hotkey(overlay.hotkey); !hotkey)
        return Breach { Rule::Hotkey,
            "Vask can't read the panel hotkey \"" + overlay.hotkey + "\" (" + hotkey.error()
                + "): choose another on the Overlay page." };
    return std::nullopt;
}

std::optional<Breach> flags_breach(std::map<std::string, std::string> const& flags)
{
    // The map goes by name in byte order, so with several bad flags the one reported doesn't vary.
    for (auto const& [name, value] : flags) {
        auto const fault = flag_fault(name, value);
        if (!fault)
            continue;
        // Picks the advice by the opening words of flag_fault's reason, so the two wordings must
        // change together.
        auto const change = fault->starts_with("its name") ? "Rename or remove" : "Shorten or remove";
        return Breach { Rule::Flag,
            "Vask can't keep the flag \"" + shown(name) + "\": " + *fault + ". " + change
                + " it on the Performance page." };
    }
    return std::nullopt;
}

// With 120,000 bytes of notes stored, 110,000 or an edit of equal length passes and 120,001
// doesn't. The hotkey is compared by its text instead: an overlong one passes only unchanged.
std::optional<Breach> overlay_change_breach(Overlay const& next, Overlay const& stored)
{
    if (next.saved.size() > MAX_SAVED_CROSSHAIRS && next.saved.size() > stored.saved.size())
        return saved_breach(next.saved.size());
    if (next.hotkey.size() > MAX_HOTKEY_BYTES && next.hotkey != stored.hotkey)
        return hotkey_length_breach(next.hotkey.size());
    if (next.notes.size() > MAX_NOTES_BYTES && next.notes.size() > stored.notes.size())
        return notes_breach(next.notes.size());
    return std::nullopt;
}

} // namespace core
