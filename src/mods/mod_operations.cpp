/*
 * Switching a mod, switching all off and installing a new one share one path: check that a change
 * may be stored, hold the mod records while they are read and rewritten, let go of them, then run
 * the apply that brings the client's files in line. A failure before the apply ends the change
 * there. Once the records are stored they stand, even when the apply fails. A flag shared by all
 * threads notes changes stored while no client was installed.
 */
#include "mods/mod_operations.h"

#include "client/player_install.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "core/failure_words.h"
#include "core/state_files.h"
#include "core/unfinished_changes.h"
#include "mods/applied.h"
#include "mods/records_lock.h"
#include "platform/folder_tree.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <vector>

namespace mods {

bool is_exclusive_kind(std::string_view kind)
{
    constexpr std::array<std::string_view, 4> EXCLUSIVE { "skybox", "sound", "cursor", "font" };
    return std::ranges::find(EXCLUSIVE, kind) != EXCLUSIVE.end();
}

std::expected<void, std::string> check_no_mod_change_waits()
{
    constexpr char const* MODS_FOLDER[] = { "mods" };
    return core::check_no_change_waits("change your mods", MODS_FOLDER);
}

std::expected<void, std::string> check_change()
{
    if (auto waits = check_no_mod_change_waits(); !waits)
        return waits;
    if (!client::find_player_install())
        return {};
    return check_apply();
}

namespace {

// Lives in memory only, so a new run starts with false. `apply_pending_change` does not depend on
// it: that one compares the ledger with the records.
std::atomic<bool> stored_without_client { false };

} // namespace

// Call it only after the records are saved, as its words for a failure under way say that the
// change stands.
std::expected<ApplyReport, std::string> apply_stored_change(WithoutClient without, std::string_view stands)
{
    auto applied = run_apply();
    if (applied)
        return std::move(*applied);
    auto& failure = applied.error();
    // `stands` comes without a full stop, which is added here: "The mod is switched on. Roblox's
    // files don't follow yet: ..."
    if (failure.under_way)
        return std::unexpected(
            std::string(stands) + ". Roblox's files don't follow yet: " + failure.message + " " + NEXT_APPLY_MESSAGE);
    // A missing client is recognised by the exact text of its message. Were `run_apply` to word it
    // otherwise, the flag below would stay unset and switching a mod off without a client would
    // answer an error.
    if (failure.message != NOT_INSTALLED_MESSAGE)
        return std::unexpected(std::move(failure.message));
    stored_without_client = true;
    if (without == WithoutClient::EmptyReport)
        return ApplyReport {};
    return std::unexpected(std::move(failure.message));
}

bool take_change_stored_without_client()
{
    // Reads and clears in one step: of two threads asking at once only one gets true, and a change
    // noted between a separate read and clear would be lost.
    return stored_without_client.exchange(false);
}

bool apply_pending_change()
{
    auto const install = client::find_player_install();
    if (!install)
        return false;
    // An unreadable ledger is not reported from here, unlike in `check_change`; it counts as
    // nothing to do.
    auto const ledger = load_applied();
    if (!ledger || !change_pending(*ledger, install->hash))
        return false;
    // Files it could not bring in line keep the change pending, which the Mods page shows.
    (void)apply_mod_state();
    // The apply's result is dropped, so true says that it ran, not that it succeeded.
    return true;
}

namespace {

// Saves the switch, with the others of an exclusive kind switched off before this one goes on, so
// that no moment has two.
std::expected<void, std::string> store_mod_enabled(std::string_view id, bool enabled)
{
    // Held until the return, so the list read next is still true when it is saved. Otherwise two
    // skies switched on at once could each miss the other and both stay on.
    auto held = hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    auto const mods = list_mods();
    auto const found = std::ranges::find(mods, id, &Mod::id);
    if (found == mods.end())
        return std::unexpected("Mod not found");
    std::vector<Mod> changed;
    // Only switching on concerns the others. With sky A on, switching B on saves A as off and B as
    // on; switching B off saves B alone.
    if (enabled && is_exclusive_kind(found->kind)) {
        for (auto other : mods) {
            if (other.enabled && other.kind == found->kind && other.id != found->id) {
                other.enabled = false;
                changed.push_back(std::move(other));
            }
        }
    }
    // Added last, to keep the order promised above. It is saved even when the mod already stood as
    // asked, and the apply then runs all the same.
    changed.push_back(*found);
    changed.back().enabled = enabled;
    return save_mods(changed);
}

} // namespace

std::expected<ApplyReport, std::string> set_mod_enabled(std::string_view id, bool enabled)
{
    if (auto possible = check_change(); !possible)
        return std::unexpected(possible.error());
    if (auto stored = store_mod_enabled(id, enabled); !stored)
        return std::unexpected(stored.error());
    // Without a client, a mod switched on answers that it is not installed; one switched off needs
    // nothing of it.
    return apply_stored_change(enabled ? WithoutClient::NotInstalled : WithoutClient::EmptyReport,
        enabled ? "The mod is switched on" : "The mod is switched off");
}

std::expected<ApplyReport, std::string> disable_all_mods()
{
    if (auto possible = check_change(); !possible)
        return std::unexpected(possible.error());
    {
        // The block ends the hold before the apply starts, as the return of `store_mod_enabled`
        // does for a single switch.
        auto held = hold_mod_records();
        if (!held)
            return std::unexpected(held.error());
        std::vector<Mod> changed;
        for (auto mod : list_mods()) {
            if (!mod.enabled)
                continue;
            mod.enabled = false;
            changed.push_back(std::move(mod));
        }
        // With no mod enabled the list is empty: the save succeeds without writing, and the apply
        // still runs.
        if (auto saved = save_mods(changed); !saved)
            return std::unexpected(saved.error());
    }
    return apply_stored_change(WithoutClient::EmptyReport, "Every mod is switched off");
}

namespace {

// A new mod that could not be moved in with its record: nothing of it is installed.
std::string not_installed(std::string const& words)
{
    return "Vask couldn't install the new mod in its data folder " + core::data_dir().string() + ": " + words;
}

// Moves the new mod in with its record, its twin out and the others of its kind off, as one change
// of the data folder: a run killed half-way never leaves two skies on, nor a mod without its
// record.
std::expected<void, std::string> store_new_mod(NewMod& started, std::filesystem::path const& target)
{
    auto const& mod = started.mod;
    auto held = hold_mod_records();
    if (!held)
        return std::unexpected(held.error());
    auto& change = started.change;
    // A twin, on or off, is removed whole; its record is not rewritten as well, since its folder
    // goes. With skies "night" and "dawn" installed and "dawn" on, a new "night" removes the old
    // one and switches "dawn" off. An early return in this loop leaves the change uncommitted.
    for (auto installed : list_mods()) {
        if (!mod.preset.empty() && installed.kind == mod.kind && installed.preset == mod.preset) {
            auto folder = mod_dir(installed.id);
            if (!folder)
                return std::unexpected(folder.error());
            change.remove(core::data_tree_path(*folder));
        } else if (installed.enabled && installed.kind == mod.kind && is_exclusive_kind(mod.kind)) {
            installed.enabled = false;
            auto folder = mod_dir(installed.id);
            if (!folder)
                return std::unexpected(folder.error());
            if (auto staged = change.replace(core::data_tree_path(*folder / "mod.json"), serialize_mod(installed), mod_record());
                !staged)
                return std::unexpected(not_installed(core::failure_words(staged.error())));
        }
    }
    // `new_mod` lays the files out as "mod/files" in the change's folder, so the parent is the
    // whole mod: the record goes in beside "files" and both move in together.
    auto const staged = core::data_tree_path(started.files.parent_path());
    if (auto written = platform::write_new_file(staged.child("mod.json"), serialize_mod(mod)); !written)
        return std::unexpected(not_installed(core::failure_words(written.error())));
    change.move(staged, core::data_tree_path(target));
    if (auto committed = change.commit(); !committed)
        return std::unexpected(not_installed(core::failure_words(committed.error())));
    return {};
}

} // namespace

// Takes the begun mod by value, so each early return also ends its uncommitted change.
std::expected<ApplyReport, std::string> install_new_mod(NewMod started)
{
    if (auto possible = check_change(); !possible)
        return std::unexpected(possible.error());
    // One allowed file is enough. Others move in with it, but `mod_files` passes over them.
    if (allowed_files(core::data_tree_path(started.files)).empty())
        return std::unexpected("Nothing in there can be applied to Roblox.");
    auto target = mod_dir(started.mod.id);
    if (!target)
        return std::unexpected(target.error());
    if (auto stored = store_new_mod(started, *target); !stored)
        return std::unexpected(stored.error());
    return apply_stored_change(WithoutClient::NotInstalled, "The new mod is installed and switched on");
}

} // namespace mods
