#pragma once

#include "mods/applied.h"
#include "mods/file_ops.h"
#include "platform/environment.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

// The apply engine: brings the newest installed client's content files in line with the
// enabled mods. Every allowed file of every enabled mod is copied over the client's file at the
// same path (compared without regard to case; where two mods give one path, the mod created
// last wins; a file or folder the client lacks is made as the mod spells it); the first time a stock file is replaced its copy goes to the backup folder
// (backups.h); what no enabled mod gives any more is put back from there, or removed when the
// client had no such file. "applied.json" (applied.h) remembers what was done, so a run with
// nothing to change copies nothing.
//
// No stock file is ever lost: a backup reaches the disk under a temporary name and is renamed
// into place before its client file is overwritten, and the ledger marks every path as "being
// copied" before any copy starts, so a run that is killed or fails half-way is finished or
// undone by the next one. Every file copied reaches the disk before it takes its name, and the
// ledger is written only after the folders whose names changed have been flushed too.
namespace mods {

// What the engine answers when no client is installed, and what the changes it cannot make then do.
inline constexpr char const* NOT_INSTALLED_MESSAGE = "Roblox isn't installed.";

struct ApplyReport {
    std::uint64_t applied = 0;  // mod files copied into the client
    std::uint64_t restored = 0; // paths given back to stock (or removed)
    std::vector<std::string> errors; // one per file that failed: restores first, then copies
    bool operator==(ApplyReport const&) const = default;
};

// The reply form {"applied","restored","errors"}.
[[nodiscard]] nlohmann::ordered_json apply_report_json(ApplyReport const&);

// Refuses a path that is not an allowed mod file ("Unsafe mod destination.") or that reaches
// through a link below the version folder, the file itself included ("Refusing a linked mod
// destination: {path}"). Components that do not exist yet pass.
[[nodiscard]] std::expected<void, std::string> check_mod_destination(
    std::filesystem::path const& version_folder, std::string_view relative);

// Creates the destination's folders, then copies the source's bytes into a new file beside it and
// renames that over it: a file the destination shares with another name (a hard link) is never
// written through, and no link below the destination's root is followed. Failure: the failed
// step's error, for the caller to name the file in its own words.
[[nodiscard]] std::expected<void, std::error_code> copy_mod_file(
    std::filesystem::path const& source, platform::TreePath const& destination, FileOps& = system_file_ops());

// Whether an apply could run now, without running one: fails with "Roblox isn't installed.", or,
// when "applied.json" is there but cannot be read, with the message `apply_mod_state` gives (a copy
// of the file is kept then). For a change of which mods are in force, to be refused before it is
// stored when it could not be put in place.
[[nodiscard]] std::expected<void, std::string> check_apply(platform::Environment const& = platform::process_environment());

// Whether the enabled mods want other files in the client, or other mods' files, than the ledger
// lists as put there: a change stored while no client was installed, files an apply could not bring
// in line, or a run cut short. `version` is the installed client's version folder name, empty for
// none; a ledger of another version then counts as empty, as the apply takes it, while without a
// client it is compared as it stands (the client that comes back is most often the one it describes).
[[nodiscard]] bool change_pending(Applied const& ledger, std::string_view version);

// Why a run failed. `under_way` when it failed once it had begun bringing the client in line (the
// ledger's write, or making sure the client's files reached the disk before it): what it did stays,
// and the next run takes up the rest. The message then names the step in the player's words.
struct ApplyFailure {
    std::string message;
    bool under_way = false;
};

// `apply_mod_state`, telling a failure under way from one before anything was touched.
[[nodiscard]] std::expected<ApplyReport, ApplyFailure> run_apply(
    platform::Environment const& = platform::process_environment(), FileOps& = system_file_ops());

// One run, serialised with every other run of this and every other copy of the program (it
// waits for the apply lock). Fails before touching anything while a change of the data folder that
// holds mods waits to be finished (core::check_no_change_waits), with "Roblox isn't installed.", or
// when "applied.json" is there but cannot be read (the file is then kept as
// "applied.json.unreadable" and the message says what to do); fails with the system's text, or
// the refusal of a ledger too large to read back, when the ledger cannot be written or the client's
// files cannot be flushed before it (the next run then does their part again). Failures of
// single files are not failures of the run but lines of the report. Blocks until done; any thread.
[[nodiscard]] std::expected<ApplyReport, std::string> apply_mod_state(
    platform::Environment const& = platform::process_environment(), FileOps& = system_file_ops());

} // namespace mods
