#pragma once

#include "mods/apply_engine.h"
#include "mods/mod_store.h"

#include <expected>
#include <string>
#include <string_view>

// The changes of which mods are in force that other parts of the program start: each stores the
// records, then runs the apply engine and answers its report. Any thread; they block for the apply.
//
// A change is stored whether or not a client is installed: without one, what puts mods' files into
// the client (switching a mod on, a new mod) is stored and answers "Roblox isn't installed.", and
// what takes them out (switching off, switching all off, removing) is stored and answers an empty
// report; the client is brought in line with the records at the next apply once it is back. With a
// client, a ledger that cannot be read refuses every change before anything is stored, so that the
// Mods page never shows a change as made whose files stay as they were. Each change holds the mod
// records (`hold_mod_records`) from the read that decides it to its save.
namespace mods {

// Whether the mod records may be changed now: not while a change of the data folder that holds
// them waits to be finished (core::check_no_change_waits), which is said, with what to do.
[[nodiscard]] std::expected<void, std::string> check_no_mod_change_waits();

// Whether a change of which mods are in force may be stored now: as `check_no_mod_change_waits`,
// and then always without a client; with one, only while its ledger reads (see `check_apply`).
[[nodiscard]] std::expected<void, std::string> check_change();

// What a stored change does about the client: the apply. Without a client it does nothing but note
// the change for `take_change_stored_without_client`, and answers as `without` says: "Roblox isn't
// installed." for a change that puts mods' files in, an empty report for one that takes them out.
// An apply that fails under way (see `ApplyFailure`) answers what stands, `stands` ("The mod is
// switched on"), the failed step, and that the change reaches Roblox's files at the next apply.
enum class WithoutClient { NotInstalled, EmptyReport };
[[nodiscard]] std::expected<ApplyReport, std::string> apply_stored_change(
    WithoutClient without, std::string_view stands);

// How a change that an apply failed to bring to Roblox's files gets there.
inline constexpr char const* NEXT_APPLY_MESSAGE
    = "The change reaches Roblox's files the next time Vask applies your mods: when you change a mod or start a game.";

// Whether a change was stored while no client was installed since the last call: a client found
// afterwards, however soon, is to get it (`apply_pending_change`). Any thread.
[[nodiscard]] bool take_change_stored_without_client();

// Brings the client in line with the records when a change waits for it (`change_pending`): one
// stored while no client was installed, say, now that one is. Nothing when none waits, no client is
// installed or the ledger cannot be read. Whether an apply ran.
bool apply_pending_change();

// Kinds of which only one mod can be on: switching one on switches the others of its kind off.
[[nodiscard]] bool is_exclusive_kind(std::string_view kind);

// Switches one mod on or off (by exact id; "Mod not found" otherwise) and applies.
[[nodiscard]] std::expected<ApplyReport, std::string> set_mod_enabled(std::string_view id, bool enabled);

// Switches every enabled mod off, oldest first, and applies. The records are written as one
// change (`save_mods`); the first that cannot be written ends it before the client is touched.
[[nodiscard]] std::expected<ApplyReport, std::string> disable_all_mods();

// The last step of every mod generator and importer, for a mod begun with `new_mod`: refuses a
// mod without an allowed file ("Nothing in there can be applied to Roblox."), which then goes;
// otherwise, as one change of the data folder, moves the mod in with its record, removes an
// installed mod of the same kind and non-empty preset and switches off the other enabled mods of
// an exclusive kind, then applies. When the apply itself fails ("Roblox isn't installed." with no
// client) the mod stays installed and enabled for the next apply.
[[nodiscard]] std::expected<ApplyReport, std::string> install_new_mod(NewMod);

} // namespace mods
