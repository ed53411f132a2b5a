#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <functional>
#include <string>
#include <string_view>

// The Mods page's commands for installed mods. Each runs as a task; those that change which
// files are in force answer the apply report {"applied","restored","errors"}. Any thread.
namespace mods {

using CommandResult = std::expected<nlohmann::ordered_json, std::string>;

// What the overview says of a ledger it cannot read, in place of a count of its files.
inline constexpr char const* LEDGER_UNREADABLE = "Vask can't read its record of the Roblox files that mods replaced, "
                                                "so it leaves Roblox's files alone. To start afresh, reinstall Roblox, "
                                                "then delete applied.json in Vask's data folder.";

// {"mods","replaced","version","removed","ledgerError","pending"}: each mod's record with its number
// of files and the names of the other enabled mods that give one of its paths; `ledgerError` is
// null, or LEDGER_UNREADABLE when the ledger cannot be read (`replaced` is then 0); `pending` is
// whether a change waits to reach the client (`change_pending`), false when the ledger cannot be
// read. Never fails.
[[nodiscard]] CommandResult mods_overview();

[[nodiscard]] CommandResult mod_toggle(std::string_view id, bool enabled);

// Switches the mod off and applies (with no client installed, only switches it off); only when
// every file was put back does its folder move to "removed-mods", where `mod_undo_delete` finds it.
// The mod records are held from the switch to the move.
[[nodiscard]] CommandResult mod_delete(std::string_view id);

// Brings back the most recently removed mod, switched off, and applies.
[[nodiscard]] CommandResult mod_undo_delete();

// Stores the name trimmed (1 to 60 characters, no control character); the client is not
// touched. Answers null.
[[nodiscard]] CommandResult mod_rename(std::string_view id, std::string_view name);

[[nodiscard]] CommandResult mods_disable_all();

// Reverts the client tuning with `perf_revert` first (its failure ends the command with no mod
// touched), then switches every mod off.
[[nodiscard]] CommandResult mods_restore_stock(std::function<std::expected<void, std::string>()> const& perf_revert);

} // namespace mods
