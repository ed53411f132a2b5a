#include "mods/mod_commands.h"

#include "client/player_install.h"
#include "client/unicode_text.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/state_files.h"
#include "mods/applied.h"
#include "mods/mod_operations.h"
#include "mods/path_rules.h"
#include "mods/records_lock.h"
#include "platform/ascii.h"
#include "platform/files.h"
#include "platform/folder_tree.h"
#include "platform/unicode_text.h"

#include <algorithm>
#include <functional>
#include <set>

namespace mods {

namespace {

constexpr char const* NOT_FOUND = "Mod not found.";
// Removed folders of one mod id kept side by side at most.
constexpr unsigned MAX_REMOVED_TWINS = 10'000;

std::filesystem::path removed_mods_dir()
{
    return core::data_dir() / "removed-mods";
}

CommandResult report_reply(std::expected<ApplyReport, std::string> const& report)
{
    if (!report)
        return std::unexpected(report.error());
    return apply_report_json(*report);
}

struct Removed {
    std::filesystem::path folder;
    std::uint64_t modified_ns;
};

// The entries of "removed-mods" that hold a record, in listing order.
std::vector<Removed> removed_mods()
{
    std::vector<Removed> removed;
    auto const place = core::data_tree_path(removed_mods_dir());
    auto entries = platform::list_tree_folder(place);
    if (!entries)
        return removed;
    for (auto const& entry : *entries) {
        // As in the mod store, a link is no mod.
        if (entry.kind != platform::EntryKind::Folder
            || platform::entry_kind(place.child(entry.name).child("mod.json")) != platform::EntryKind::File)
            continue;
        auto const folder = removed_mods_dir() / entry.name;
        if (auto facts = platform::file_facts(folder, platform::Follow::No))
            removed.push_back({ folder, facts->modified_ns });
    }
    return removed;
}

std::size_t character_count(std::string_view utf8)
{
    return static_cast<std::size_t>(
        std::ranges::count_if(utf8, [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::vector<std::string> conflicts_of(std::size_t index, std::vector<Mod> const& mods,
    std::vector<std::set<std::string>> const& paths)
{
    std::vector<std::string> names;
    if (!mods[index].enabled)
        return names;
    for (std::size_t other = 0; other < mods.size(); ++other) {
        if (other == index || !mods[other].enabled)
            continue;
        bool const shared = std::ranges::any_of(paths[index], [&](auto const& path) { return paths[other].contains(path); });
        if (shared)
            names.push_back(mods[other].name);
    }
    return names;
}

// Finds the mod by its exact id and saves it as `change` leaves it, with the records held from the
// read to the save.
std::expected<Mod, std::string> change_record(std::string_view id, std::function<void(Mod&)> const& change)
{
    auto held = hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    auto const mods = list_mods();
    auto found = std::ranges::find(mods, id, &Mod::id);
    if (found == mods.end())
        return std::unexpected(NOT_FOUND);
    auto mod = *found;
    change(mod);
    if (auto saved = save_mod(mod); !saved)
        return std::unexpected(saved.error());
    return mod;
}

// Moves the mod removed last back into "mods", as it was.
std::expected<void, std::string> bring_back_removed()
{
    auto held = hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    auto removed = removed_mods();
    if (removed.empty())
        return std::unexpected("No removed mods to restore.");
    std::ranges::stable_sort(removed, {}, &Removed::modified_ns);
    auto const chosen = removed.back().folder;
    auto bytes = core::read_record_file(core::data_tree_path(chosen / "mod.json"), mod_record());
    if (!bytes)
        return std::unexpected(bytes.error());
    if (!*bytes)
        return std::unexpected(core::io_error_text(std::make_error_code(std::errc::no_such_file_or_directory)));
    auto mod = parse_mod(**bytes);
    if (!mod)
        return std::unexpected(mod.error());
    auto folder = mod_dir(mod->id);
    if (!folder)
        return std::unexpected(folder.error());
    if (platform::file_facts(*folder, platform::Follow::No))
        return std::unexpected("A mod with this id is already installed.");
    if (auto moved = core::move_in_data_folder(chosen, *folder); !moved)
        return std::unexpected(core::io_error_text(moved.error()));
    return {};
}

// Moves a mod's folder into "removed-mods" under its id, or, where a mod of that id was removed
// before (a cloud load brings mods back with their ids), under the first free "<id>-2", "<id>-3",
// ...: undo goes by the record inside and the folder's time, never by the folder's name.
std::expected<std::filesystem::path, std::error_code> move_to_removed(
    std::filesystem::path const& folder, std::string const& id)
{
    auto const from = core::data_tree_path(folder);
    auto const removed = core::data_tree_path(removed_mods_dir());
    if (from.root != removed.root)
        return std::unexpected(std::make_error_code(std::errc::cross_device_link));
    for (unsigned n = 1;; ++n) {
        auto const name = n == 1 ? id : id + "-" + std::to_string(n);
        auto moved = platform::move_to_free_name(from.root, from.relative, removed.child(name).relative);
        if (moved)
            return removed_mods_dir() / name;
        if (moved.error() != std::errc::file_exists || n == MAX_REMOVED_TWINS)
            return std::unexpected(moved.error());
    }
}

} // namespace

CommandResult mods_overview()
{
    auto const mods = list_mods();
    std::vector<std::set<std::string>> paths;
    std::vector<std::size_t> counts;
    for (auto const& mod : mods) {
        auto const files = mod_files(mod.id);
        std::set<std::string> lowered;
        for (auto const& file : files)
            lowered.insert(platform::lower_ascii(file.relative));
        paths.push_back(std::move(lowered));
        counts.push_back(files.size());
    }
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < mods.size(); ++i) {
        nlohmann::ordered_json entry = nlohmann::ordered_json::object();
        entry["id"] = mods[i].id;
        entry["name"] = mods[i].name;
        entry["kind"] = mods[i].kind;
        entry["enabled"] = mods[i].enabled;
        entry["preset"] = mods[i].preset;
        entry["created"] = mods[i].created;
        entry["files"] = counts[i];
        entry["conflicts"] = conflicts_of(i, mods, paths);
        list.push_back(std::move(entry));
    }
    auto const install = client::find_player_install();
    auto const version = install ? install->hash : std::string();
    auto const ledger = load_applied();
    nlohmann::ordered_json reply = nlohmann::ordered_json::object();
    reply["mods"] = std::move(list);
    reply["replaced"] = ledger && ledger->version == version ? ledger->files.size() : 0;
    reply["version"] = version;
    reply["removed"] = removed_mods().size();
    // A count of 0 would say no file is replaced, where nothing is known of them.
    reply["ledgerError"] = ledger ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(LEDGER_UNREADABLE);
    // The count says what is in the client; while a change waits, that is not what the mods say.
    reply["pending"] = ledger && change_pending(*ledger, version);
    return reply;
}

CommandResult mod_toggle(std::string_view id, bool enabled)
{
    return report_reply(set_mod_enabled(id, enabled));
}

CommandResult mod_delete(std::string_view id)
{
    // Held to the end: a switch made meanwhile by another copy would have the folder moved out with
    // its files still in the client, and a cloud load would move "mods" from under the move.
    auto held = hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    if (auto possible = check_change(); !possible)
        return std::unexpected(possible.error());
    auto mod = change_record(id, [](Mod& found) { found.enabled = false; });
    if (!mod)
        return std::unexpected(mod.error());
    // A mod leaves "mods" only once its files have left Roblox's, so it stays until then.
    auto report = apply_stored_change(WithoutClient::EmptyReport, "The mod is switched off but not removed");
    if (!report)
        return std::unexpected(report.error());
    // With files that failed, the mod stays in the list, switched off, for the user to see.
    if (!report->errors.empty())
        return apply_report_json(*report);
    if (auto created = platform::create_folders(core::data_tree_path(removed_mods_dir())); !created)
        return std::unexpected(core::io_error_text(created.error()));
    auto folder = mod_dir(mod->id);
    if (!folder)
        return std::unexpected(folder.error());
    auto removed = move_to_removed(*folder, mod->id);
    if (!removed)
        return std::unexpected(core::io_error_text(removed.error()));
    // A move keeps the folder's old time; undo brings back the mod removed last, so mark it now.
    (void)platform::touch(*removed);
    return apply_report_json(*report);
}

CommandResult mod_undo_delete()
{
    // The mod comes back switched off: nothing of it goes into the client.
    if (auto possible = check_change(); !possible)
        return std::unexpected(possible.error());
    if (auto brought = bring_back_removed(); !brought)
        return std::unexpected(brought.error());
    return report_reply(apply_stored_change(WithoutClient::EmptyReport, "The mod is back, switched off"));
}

CommandResult mod_rename(std::string_view id, std::string_view name)
{
    auto const trimmed = platform::trim_white_space(name);
    auto const length = character_count(trimmed);
    if (length < 1 || length > 60 || has_control_character(trimmed))
        return std::unexpected("Use a name between 1 and 60 characters.");
    if (auto waits = check_no_mod_change_waits(); !waits)
        return std::unexpected(waits.error());
    auto renamed = change_record(id, [&](Mod& found) { found.name = std::string(trimmed); });
    if (!renamed)
        return std::unexpected(renamed.error());
    return nlohmann::ordered_json(nullptr);
}

CommandResult mods_disable_all()
{
    return report_reply(disable_all_mods());
}

CommandResult mods_restore_stock(std::function<std::expected<void, std::string>()> const& perf_revert)
{
    if (auto reverted = perf_revert(); !reverted)
        return std::unexpected(reverted.error());
    return report_reply(disable_all_mods());
}

} // namespace mods
