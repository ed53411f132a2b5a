#pragma once

#include "core/json_value.h"
#include "core/records.h"
#include "perf/command_result.h"
#include "platform/environment.h"

#include <cstddef>
#include <expected>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The user's client flags ("perf.json"'s `flags`) and the game client's own flag file,
// "ClientSettings/ClientAppSettings.json" in the newest client version folder.
namespace perf {

using FlagMap = std::map<std::string, std::string>; // ordered by name in byte order

// A flag of the client's own file that the flag rules (core/record_rules.h) keep out of
// "perf.json": Vask leaves it in that file, where someone else put it, and says why.
struct LeftFlag {
    std::string name;
    std::string reason; // as "its name isn't 1 to 119 letters, digits or "_""
    bool operator==(LeftFlag const&) const = default;
};

// The client flag file's bytes (also a flag-set file's): one object, names in byte order, every
// value a string, indented by two spaces, non-ASCII characters unescaped, no final line break.
[[nodiscard]] std::string flag_file_text(FlagMap const&);

// A member's value as a flag's text: a string's content, any other value its compact JSON.
[[nodiscard]] std::string flag_value_text(core::json::Value const&);

// Every member of an object as a flag; a name given twice keeps its last value.
[[nodiscard]] FlagMap flags_from_object(core::json::Object const&);

// Brings the newest client's flag file in line with "perf.json": takes over that client
// version's own file once (names not yet stored join with their values, `flagsOwner` records the
// version), then writes the flags, or removes the file and an empty "ClientSettings" folder when
// there are none. Flags of the file that the rules refuse are neither taken over nor dropped: the
// file keeps them as they were (`flags_left_in_client` lists them). Fails with "Roblox isn't
// installed." touching nothing, or with the system's error text of a failed save or write. Any
// thread; serialised with every change of "perf.json".
[[nodiscard]] std::expected<void, std::string> write_client_app_settings(
    platform::Environment const& = platform::process_environment());

// What Vask leaves in the newest client's flag file: no change of Vask's, Restore stock included,
// removes these lines; only the player can.
struct FlagsLeft {
    std::filesystem::path file; // the newest client's flag file; empty without a client
    std::vector<LeftFlag> flags;
};

// The flags that the newest client's own file holds beside the stored ones and that the rules keep
// out of "perf.json", in name order; none without a client or a file of flags.
[[nodiscard]] FlagsLeft flags_left_in_client(platform::Environment const& = platform::process_environment());

// A line of the newest client's flag file that the next write of that file (a start of the game
// through Vask, a change of flags) replaces: a flag that "perf.json" does not hold, put there after
// Vask took the file over, or one it holds with another value. Lines that the rules keep out of
// "perf.json" are `LeftFlag`s instead: those stay.
struct ForeignFlag {
    std::string name;
    std::string value; // as the file holds it, as a flag's text
    std::optional<std::string> stored; // the value written in its place; none: the line goes
    bool operator==(ForeignFlag const&) const = default;
};

// The lines of the newest client's flag file that its next write replaces, in name order; none
// without a client or a file of flags. Before this client version's file is taken over, the flags
// that "perf.json" lacks join it then rather than go, so only values that differ count.
[[nodiscard]] std::vector<ForeignFlag> flags_foreign_in_client(
    platform::Environment const& = platform::process_environment());

// Puts `flagsForeign` (each {name, value, stored}, `stored` null for a line that goes) into a
// command's reply object.
void put_flags_foreign(nlohmann::ordered_json& reply, std::vector<ForeignFlag> const&);

// Puts `flagsLeft` (each {name, reason}) and `flagsFile` (the file's path, null without a client)
// into a command's reply object.
void put_flags_left(nlohmann::ordered_json& reply, FlagsLeft const&);

// The sentence that tells the player of the lines left, naming them and the file, and what to do;
// empty when there are none.
[[nodiscard]] std::string flags_left_notice(FlagsLeft const&);

// Saves the change that `change` makes to "perf.json", then rewrites the client's flag file; the
// message is that of the first step that failed (the flag file is written only after a save).
[[nodiscard]] std::expected<void, std::string> change_flags(std::function<void(core::Perf&)> const& change,
    platform::Environment const& = platform::process_environment());

// Replaces the stored flags whole and clears the preset, then rewrites the client's file. A name
// or value that breaks the rules refuses the whole map, naming the first such flag in name order,
// before anything is stored, unless it is stored already with that value (so a flag kept from
// before the rules does not stop every other change); a failure of the client file comes after
// the flags were saved.
[[nodiscard]] std::expected<void, std::string> perf_replace_flags(
    FlagMap const&, platform::Environment const& = platform::process_environment());

// The command `perf_set_flags`: null, or the message of `perf_replace_flags`.
[[nodiscard]] CommandResult perf_set_flags(
    FlagMap const& flags, platform::Environment const& = platform::process_environment());

} // namespace perf
