#pragma once

#include "mods/apply_engine.h"
#include "mods/mod_store.h"

#include <expected>
#include <string>
#include <string_view>

// The changes of which mods are in force that other parts of the program start: each stores the
// records, then runs the apply engine and answers its report. Any thread; they block for the apply.
//
// A change that puts mods' files into the client (switching a mod on, a new mod) is made only
// where it can be put in place at once: with no client installed, or a ledger that cannot be read,
// it is refused before it stores anything, so a refusal never leaves behind a change that the Mods
// page would show as made. One that takes mods out of force (switching off, switching all off,
// removing) needs no client: without one it is stored and answers an empty report, and the client
// is brought in line with it at the next apply once it is back; with one, a ledger that cannot be
// read refuses it before anything is stored.
namespace mods {

inline constexpr char const* NOT_INSTALLED_MESSAGE = "Roblox isn't installed.";

// Nothing when a client is installed; NOT_INSTALLED_MESSAGE otherwise.
[[nodiscard]] std::expected<void, std::string> require_installed_client();

// Whether a change that takes mods out of force may be stored now: always without a client; with
// one, only while its ledger reads (see `check_apply`).
[[nodiscard]] std::expected<void, std::string> check_taking_out_of_force();

// What such a change does about the client once it is stored: without a client, nothing (an empty
// report); with one, the apply.
[[nodiscard]] std::expected<ApplyReport, std::string> apply_if_installed();

// Kinds of which only one mod can be on: switching one on switches the others of its kind off.
[[nodiscard]] bool is_exclusive_kind(std::string_view kind);

// Switches one mod on or off (by exact id; "Mod not found" otherwise) and applies.
[[nodiscard]] std::expected<ApplyReport, std::string> set_mod_enabled(std::string_view id, bool enabled);

// Switches every enabled mod off, oldest first, and applies. The records are written as one
// change (`save_mods`); the first that cannot be written ends it before the client is touched.
[[nodiscard]] std::expected<ApplyReport, std::string> disable_all_mods();

// The last step of every mod generator and importer, for a mod begun with `new_mod`: refuses a
// mod when no client is installed or without an allowed file ("Nothing in there can be applied
// to Roblox."), which then goes; otherwise, as one change of the data folder, moves the mod in
// with its record, removes an installed mod of the same kind and non-empty preset and switches
// off the other enabled mods of an exclusive kind, then applies. When the apply itself fails the
// mod stays installed and enabled for the next apply.
[[nodiscard]] std::expected<ApplyReport, std::string> install_new_mod(NewMod);

} // namespace mods
