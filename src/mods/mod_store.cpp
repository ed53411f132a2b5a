/*
 * Keeps the installed mods on disk, one folder each under "mods" in the data folder, with the
 * record mod.json beside a "files" tree. Reading lists the folders, parses each record and sorts
 * by creation time; a mod's files are found by a walk and then filtered by the path rules. Writing
 * replaces one record directly, or several through one file change. A new mod is begun in the
 * folder of such a change under an id reserved here, and stays out of the list until the change is
 * committed. Ids become folder names, so their text is checked before a path is built from them.
 */
#include "mods/mod_store.h"

#include "client/unicode_text.h"
#include "core/clock.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/file_change.h"
#include "core/json_read.h"
#include "core/records.h"
#include "core/state_files.h"
#include "mods/path_rules.h"
#include "platform/files.h"
#include "platform/folder_tree.h"

#include <algorithm>
#include <atomic>
#include <array>
#include <limits>

namespace mods {

namespace {

constexpr char const* RECORD_FILE = "mod.json";

// The folder of the mod `id` in the mods folder `root`; refused for an id that could leave it.
std::expected<std::filesystem::path, std::string> mod_dir_in(std::filesystem::path const& root, std::string_view id)
{
    if (!is_mod_id_text(id))
        return std::unexpected(BAD_MOD_ID);
    return root / std::string(id);
}

} // namespace

std::filesystem::path mods_dir()
{
    auto const data = core::data_dir();
    // Made without following a link in the data folder; a failure shows in the steps that follow.
    (void)platform::create_folders({ data, "mods" });
    return data / "mods";
}

std::expected<std::filesystem::path, std::string> mod_dir(std::string_view id)
{
    return mod_dir_in(mods_dir(), id);
}

namespace {

// Deep enough for any client's tree, and a bound on what a hostile pack costs.
constexpr int MAX_WALK_DEPTH = 64;

// Gathers files depth first, with `relative` growing by one name a level. The top folder has depth
// 0 and folders at depth 64 are still listed, so a file below 64 nested folders is found and one
// below 65 is not. Entries that are neither file nor folder are passed over.
void walk_below(platform::TreePath const& folder, std::filesystem::path const& relative, std::vector<ModFile>& files, int depth)
{
    // A folder that cannot be listed adds nothing and the walk goes on beside it, so callers
    // cannot tell it from an empty one.
    auto entries = platform::list_tree_folder(folder);
    if (!entries)
        return;
    for (auto const& entry : *entries) {
        auto const inner = relative / entry.name;
        if (entry.kind == platform::EntryKind::Folder) {
            if (depth < MAX_WALK_DEPTH)
                walk_below(folder.child(entry.name), inner, files, depth + 1);
        } else if (entry.kind == platform::EntryKind::File) {
            // The relative name uses "/" on every platform, as in "content/a.png", and
            // `export_archive` takes it as the entry's name. The second member keeps the real path
            // for reading.
            auto text = client::path_text(inner);
            std::ranges::replace(text, '\\', '/');
            files.push_back({ std::move(text), folder.child(entry.name).full() });
        }
    }
}

} // namespace

void walk_files(platform::TreePath const& folder, std::vector<ModFile>& files)
{
    walk_below(folder, {}, files, 0);
}

std::vector<ModFile> allowed_files(platform::TreePath const& files)
{
    std::vector<ModFile> all;
    walk_files(files, all);
    std::vector<ModFile> allowed;
    for (auto& file : all) {
        if (is_allowed_mod_file(file.relative))
            allowed.push_back(std::move(file));
    }
    return allowed;
}

// A bad id, a missing folder and a mod without allowed files all answer an empty list, never an
// error.
std::vector<ModFile> mod_files(std::string_view id)
{
    if (!is_mod_id_text(id))
        return {};
    return allowed_files(core::data_tree_path(mods_dir() / std::string(id) / "files"));
}

// Also the test by which `mod_record` tells a whole record from a damaged one, so making it
// stricter makes mods already on disk vanish from the list.
std::expected<Mod, std::string> parse_mod(std::string_view bytes)
{
    auto value = core::json::parse_strict(bytes);
    if (!value)
        return std::unexpected(value.error());
    if (!value->is_object())
        return std::unexpected(core::json::invalid_type(*value, "struct Mod"));
    using core::json::store;
    Mod mod;
    // Each entry pairs a key with the reader that fills the matching member. A new member of `Mod`
    // needs an entry here and a line in `serialize_mod`: a save rewrites the whole record, so a
    // value known to only one of them does not survive a read and a save.
    std::array<core::json::Field, 6> const fields { {
        { "id", [&](auto const& v) { return store(mod.id, core::json::read_string(v)); } },
        { "name", [&](auto const& v) { return store(mod.name, core::json::read_string(v)); } },
        { "kind", [&](auto const& v) { return store(mod.kind, core::json::read_string(v)); } },
        { "enabled", [&](auto const& v) { return store(mod.enabled, core::json::read_bool(v)); } },
        { "preset", [&](auto const& v) { return store(mod.preset, core::json::read_string(v)); } },
        { "created", [&](auto const& v) { return store(mod.created, read_i64(v)); } },
    } };
    if (auto error = core::json::read_fields(*value, "struct Mod", fields))
        return std::unexpected(*error);
    return mod;
}

// One rule, built at the first call and shared by reads and writes, so that a record is held to
// the same size limit and the same parse on both sides.
core::RecordRule const& mod_record()
{
    static core::RecordRule const rule { "The mod's record", MOD_RECORD_LIMIT,
        [](std::string_view bytes) { return parse_mod(bytes).has_value(); } };
    return rule;
}

std::optional<Mod> read_mod_json(std::filesystem::path const& folder)
{
    auto bytes = core::read_record_file(core::data_tree_path(folder / RECORD_FILE), mod_record());
    // The outer test catches a failed read, the inner one a read that found no record. Both end
    // like a record that does not parse: the folder counts as no mod.
    if (!bytes || !*bytes)
        return std::nullopt;
    auto mod = parse_mod(**bytes);
    if (!mod)
        return std::nullopt;
    return std::move(*mod);
}

std::vector<Mod> list_mods()
{
    auto const folder = mods_dir();
    auto entries = platform::list_tree_folder(core::data_tree_path(folder));
    if (!entries)
        return {};
    std::vector<Mod> mods;
    for (auto const& entry : *entries) {
        // A link is no mod, wherever it leads: its record and files would be written through it.
        // Folders without a readable record (a build that failed, a damaged file) stay on disk,
        // unlisted.
        if (entry.kind != platform::EntryKind::Folder)
            continue;
        // The id comes from the record, not from the folder's name, while saves go to the folder
        // the id names. The two must stay equal.
        if (auto mod = read_mod_json(folder / entry.name))
            mods.push_back(std::move(*mod));
    }
    // Oldest first; the sort is stable, so mods with equal `created` values keep the order of the
    // folder listing.
    std::ranges::stable_sort(mods, {}, &Mod::created);
    return mods;
}

// The ordered object keeps the keys as inserted, so the same mod gives the same bytes.
std::string serialize_mod(Mod const& mod)
{
    nlohmann::ordered_json object = nlohmann::ordered_json::object();
    object["id"] = mod.id;
    object["name"] = mod.name;
    object["kind"] = mod.kind;
    object["enabled"] = mod.enabled;
    object["preset"] = mod.preset;
    object["created"] = mod.created;
    return core::indented(object);
}

// Makes the mod's folder when it is missing, so saving a record whose folder has gone leaves a
// folder with a record and no files.
std::expected<void, std::string> save_mod(Mod const& mod)
{
    auto folder = mod_dir(mod.id);
    if (!folder)
        return std::unexpected(folder.error());
    if (auto created = platform::create_folders(core::data_tree_path(*folder)); !created)
        return std::unexpected(core::io_error_text(created.error()));
    // Through a temporary sibling: a record cut short by a crash would hide the mod for good.
    return core::replace_file(core::data_tree_path(*folder / RECORD_FILE), serialize_mod(mod), mod_record());
}

std::expected<void, std::string> save_mods(std::span<Mod const> records)
{
    // A single replacement is whole by itself and needs no file change around it.
    if (records.size() == 1)
        return save_mod(records.front());
    if (records.empty())
        return {};
    auto change = core::FileChange::begin();
    if (!change)
        return std::unexpected(change.error());
    // A failure on any record returns before the commit, so none of them is changed; folders made
    // on the way may remain.
    for (auto const& mod : records) {
        auto const folder = mod_dir(mod.id);
        if (!folder)
            return std::unexpected(folder.error());
        if (auto created = platform::create_folders(core::data_tree_path(*folder)); !created)
            return std::unexpected(core::io_error_text(created.error()));
        if (auto staged = change->replace(core::data_tree_path(*folder / RECORD_FILE), serialize_mod(mod), mod_record()); !staged)
            return staged;
    }
    return change->commit();
}

// Only begins a mod: the caller fills the files folder, and `install_new_mod` stores it. The mod
// is marked enabled from the start, so it is in force as soon as it is moved in.
std::expected<NewMod, std::string> new_mod(std::string_view name, std::string_view kind, std::string_view preset)
{
    Mod mod;
    mod.name = std::string(name);
    mod.kind = std::string(kind);
    mod.preset = std::string(preset);
    mod.enabled = true;
    mod.created = static_cast<std::int64_t>(core::unix_now());
    // A second mod started in the same nanosecond takes the next number; should another copy of
    // the program take the same one meanwhile, the install finds its folder there and is refused.
    static std::atomic<std::uint64_t> last_taken { 0 };
    auto const installed = core::data_tree_path(mods_dir());
    // Goes round again, one number higher, when a folder with the id already exists.
    for (std::uint64_t nanos = core::unix_nanos();; ++nanos) {
        // Claims a number above each one given out in this run. With 500 taken and the clock at
        // 500, it tries 501; if another thread takes 501 first, the exchange fails, reloads
        // `taken` as 501, and the next try is 502.
        auto taken = last_taken.load();
        do {
            nanos = std::max(nanos, taken + 1);
        } while (!last_taken.compare_exchange_weak(taken, nanos));
        mod.id = std::string(kind) + "-" + std::to_string(nanos);
        // The kind comes from the caller and becomes part of a folder name, so the id is checked
        // before it is looked up.
        if (!is_mod_id_text(mod.id))
            return std::unexpected(BAD_MOD_ID);
        if (!platform::entry_kind(installed.child(mod.id)))
            break;
    }
    auto change = core::FileChange::begin();
    if (!change)
        return std::unexpected(change.error());
    // `store_new_mod` moves the parent of this folder, so "files" must stay directly inside the
    // folder that becomes the mod.
    auto const files = change->folder().child("mod").child("files");
    if (auto made = platform::create_folders(files); !made)
        return std::unexpected(core::io_error_text(made.error()));
    // The change travels with the mod because the files lie in its folder and the install commits
    // it.
    return NewMod { std::move(mod), files.full(), std::move(*change) };
}

std::expected<void, std::string> write_mod_file(
    std::filesystem::path const& files, std::string_view relative, std::string_view bytes)
{
    auto const path = core::data_tree_path(files / std::string(relative));
    if (auto created = platform::create_folders(path.parent()); !created)
        return std::unexpected(core::io_error_text(created.error()));
    // A mod's file may hold anything, so no record rule checks it. Writing the same relative path
    // twice keeps the later bytes.
    return core::replace_file(path, bytes, core::unchecked_file(), {});
}

} // namespace mods
