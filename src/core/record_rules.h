#pragma once

#include "core/records.h"

#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

// What the settings, performance and overlay records may hold, the same wherever a value enters:
// a command saving it, the take-over of the client's flag file, the building of a cloud copy and
// the load of one. Whatever passes here loads back on any machine; the readers of the files test
// only the JSON kinds, so that a record saved before these rules still reads.
namespace core {

inline constexpr std::size_t MAX_FAVOURITES = 5'000;
inline constexpr std::size_t MAX_SAVED_CROSSHAIRS = 100;
inline constexpr std::size_t MAX_HOTKEY_BYTES = 80;
inline constexpr std::size_t MAX_NOTES_BYTES = 100'000;
// Flag names are ASCII letters, digits and "_"; values any text. Sizes in bytes of UTF-8.
inline constexpr std::size_t MAX_FLAG_NAME_BYTES = 119;
inline constexpr std::size_t MAX_FLAG_VALUE_BYTES = 199;

// The rule a value breaks. A downloaded cloud copy names each with a fixed message of its own.
enum class Rule { Accent, Favourites, SavedCrosshairs, HotkeyLength, Notes, Hotkey, Flag };

struct Breach {
    Rule rule;
    // A sentence for the player that names the value and says what to change.
    std::string message;
};

// "#" and six hex digits, of either case.
[[nodiscard]] bool is_accent(std::string_view);

// Why the rules refuse a flag, as "its name isn't 1 to 119 letters, digits or "_"" or "its value
// is 300 bytes long, more than 199"; none when they take it. The name is tested first.
[[nodiscard]] std::optional<std::string> flag_fault(std::string_view name, std::string_view value);

// The first value of a record that breaks a rule, in the order accent, favourites; saved
// crosshairs, hotkey length, notes, hotkey; flags by name.
[[nodiscard]] std::optional<Breach> accent_breach(std::string_view accent);
[[nodiscard]] std::optional<Breach> favourites_breach(std::size_t count);
[[nodiscard]] std::optional<Breach> overlay_breach(Overlay const&);
[[nodiscard]] std::optional<Breach> flags_breach(std::map<std::string, std::string> const&);

// The overlay record a command is about to save in place of `stored`: a rule is held against a
// field only where the change makes it larger than stored (so that a record saved before the
// rules can be brought back within them step by step, and edited meanwhile). The hotkey's form is
// left to its registration, which reads it with the same parser.
[[nodiscard]] std::optional<Breach> overlay_change_breach(Overlay const& next, Overlay const& stored);

} // namespace core
