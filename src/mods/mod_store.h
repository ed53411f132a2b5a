#pragma once

#include "core/file_change.h"
#include "core/state_files.h"
#include "platform/folder_tree.h"

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

// The mod store: one folder per mod under "<data folder>/mods/<id>", holding the record
// "mod.json" and a "files" folder that mirrors the game client's version folder
// ("files/content/sounds/ouch.ogg" replaces the client's "content/sounds/ouch.ogg").
//
// Building a mod, for every generator and importer:
//   auto started = new_mod("Blood Moon sky", "skybox", "bloodmoon");   // a folder of its own
//   write_mod_file(started->files, "content/sky/sky512_bk.tex", bytes);  // as many as needed
//   auto report = install_new_mod(std::move(*started));                  // mod_operations.h
// These functions lock nothing: a change of the records holds them (records_lock.h) from the read
// that decides it to its save, and readers take them as they stand. Any thread.
namespace mods {

// The record in "mod.json".
struct Mod {
    std::string id;   // the folder's name: kind, "-" and the creation time in nanoseconds
    std::string name; // shown to the user
    std::string kind; // "pack", "skybox", "cursor", "font", "sound" or "textures"
    bool enabled = false;
    std::string preset;       // the built-in design it was made from, "" for none
    std::int64_t created = 0; // Unix seconds; orders the mods
    bool operator==(Mod const&) const = default;
};

// One file of a mod: its path below "files" ("content/a.png") and where it is on disk.
struct ModFile {
    std::string relative;
    std::filesystem::path path;
    bool operator==(ModFile const&) const = default;
};

inline constexpr char const* BAD_MOD_ID = "Bad mod id";

// "<data folder>/mods", created with its parents on every call (a failure is not reported).
[[nodiscard]] std::filesystem::path mods_dir();

// The folder of a mod id (not created); the id must be ASCII letters, digits and "-".
[[nodiscard]] std::expected<std::filesystem::path, std::string> mod_dir(std::string_view id);

// Appends every regular file below `folder`, depth first in listing order, with its path relative
// to it ("/" between components). Links are neither listed nor entered, at the folder's own
// place included (see platform::TreePath); FIFOs, sockets and devices are no content files and are
// passed over (reading one could hold the reader up for good); what cannot be listed or examined
// is left out.
void walk_files(platform::TreePath const& folder, std::vector<ModFile>& files);

// The files of a mod that may reach the client (see `is_allowed_mod_file`), in walk order; the
// others stay on disk unlisted. A missing mod gives an empty list.
[[nodiscard]] std::vector<ModFile> mod_files(std::string_view id);

// A "mod.json" is a few hundred bytes; anything near this is not one.
inline constexpr std::uint64_t MOD_RECORD_LIMIT = 1 << 20;

// What the reader of a "mod.json" takes.
[[nodiscard]] core::RecordRule const& mod_record();

// Reads the bytes of a "mod.json": a JSON object; unknown keys skipped, missing ones left at
// their defaults; a key given twice, a value of the wrong kind or anything after the object
// refuses the record with the reader's message.
[[nodiscard]] std::expected<Mod, std::string> parse_mod(std::string_view bytes);

// The record in `folder`, or nothing when it is missing, unreadable or over the size limit.
[[nodiscard]] std::optional<Mod> read_mod_json(std::filesystem::path const& folder);

// Every readable record in "mods", oldest `created` first (equal times in listing order).
[[nodiscard]] std::vector<Mod> list_mods();

// The file form: indented by two spaces, every key always present, no trailing line break.
[[nodiscard]] std::string serialize_mod(Mod const&);

// Writes the record into its id's folder (created with its parents), replacing it whole.
[[nodiscard]] std::expected<void, std::string> save_mod(Mod const&);

// Writes many records as one change (core::FileChange): the next start finds all of them as given
// or all as they were, never some of each, and what a record replaces that its reader cannot
// take is kept aside as `save_mod` keeps it. A failure changes nothing.
[[nodiscard]] std::expected<void, std::string> save_mods(std::span<Mod const>);

// A mod being built. Its folder lies in the working folder of a change of the data folder
// (core::FileChange) that this process holds: no listing sees it, and a run killed while building
// it leaves nothing that the next start does not remove. `install_new_mod` moves it into "mods"
// with its record as that one change; let go before, it goes with everything in it.
struct NewMod {
    Mod mod;                     // enabled, created now
    std::filesystem::path files; // its "files" folder, empty at first
    core::FileChange change;
};

// Starts a mod. Its id is unique among the installed mods even for two mods started in the same
// nanosecond.
[[nodiscard]] std::expected<NewMod, std::string> new_mod(
    std::string_view name, std::string_view kind, std::string_view preset);

// The files below a mod's "files" folder that may reach the client, as `mod_files` lists them.
[[nodiscard]] std::vector<ModFile> allowed_files(platform::TreePath const& files);

// Writes one file of a mod being built at `files` joined with `relative`, creating its folders
// and replacing a file already there, as every file is replaced (core::replace_file). `relative` is joined unchecked: pass fixed paths.
[[nodiscard]] std::expected<void, std::string> write_mod_file(
    std::filesystem::path const& files, std::string_view relative, std::string_view bytes);

} // namespace mods
