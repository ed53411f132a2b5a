#include "mods/mod_operations.h"

#include "client/player_install.h"
#include "core/data_folder.h"
#include "core/error_text.h"
#include "platform/folder_tree.h"

#include <algorithm>
#include <array>
#include <vector>

namespace mods {

bool is_exclusive_kind(std::string_view kind)
{
    constexpr std::array<std::string_view, 4> EXCLUSIVE { "skybox", "sound", "cursor", "font" };
    return std::ranges::find(EXCLUSIVE, kind) != EXCLUSIVE.end();
}

std::expected<void, std::string> require_installed_client()
{
    if (!client::find_player_install())
        return std::unexpected(NOT_INSTALLED_MESSAGE);
    return {};
}

std::expected<void, std::string> check_taking_out_of_force()
{
    if (!client::find_player_install())
        return {};
    return check_apply();
}

std::expected<ApplyReport, std::string> apply_if_installed()
{
    if (!client::find_player_install())
        return ApplyReport {};
    return apply_mod_state();
}

std::expected<ApplyReport, std::string> set_mod_enabled(std::string_view id, bool enabled)
{
    if (auto possible = enabled ? check_apply() : check_taking_out_of_force(); !possible)
        return std::unexpected(possible.error());
    auto const mods = list_mods();
    auto const found = std::ranges::find(mods, id, &Mod::id);
    if (found == mods.end())
        return std::unexpected("Mod not found");
    // The others of an exclusive kind go off before this one goes on, so that no moment has two.
    std::vector<Mod> changed;
    if (enabled && is_exclusive_kind(found->kind)) {
        for (auto other : mods) {
            if (other.enabled && other.kind == found->kind && other.id != found->id) {
                other.enabled = false;
                changed.push_back(std::move(other));
            }
        }
    }
    changed.push_back(*found);
    changed.back().enabled = enabled;
    if (auto saved = save_mods(changed); !saved)
        return std::unexpected(saved.error());
    return apply_if_installed();
}

std::expected<ApplyReport, std::string> disable_all_mods()
{
    if (auto possible = check_taking_out_of_force(); !possible)
        return std::unexpected(possible.error());
    std::vector<Mod> changed;
    for (auto mod : list_mods()) {
        if (!mod.enabled)
            continue;
        mod.enabled = false;
        changed.push_back(std::move(mod));
    }
    if (auto saved = save_mods(changed); !saved)
        return std::unexpected(saved.error());
    return apply_if_installed();
}

std::expected<ApplyReport, std::string> install_new_mod(NewMod started)
{
    auto const& mod = started.mod;
    if (auto possible = check_apply(); !possible)
        return std::unexpected(possible.error());
    if (allowed_files(core::data_tree_path(started.files)).empty())
        return std::unexpected("Nothing in there can be applied to Roblox.");
    auto target = mod_dir(mod.id);
    if (!target)
        return std::unexpected(target.error());
    // The mod comes in with its record, its twin goes and the others of its kind go off, as one
    // change: a run killed half-way never leaves two skies on, nor a mod without its record.
    auto& change = started.change;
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
                return std::unexpected(staged.error());
        }
    }
    auto const staged = core::data_tree_path(started.files.parent_path());
    if (auto written = platform::write_new_file(staged.child("mod.json"), serialize_mod(mod)); !written)
        return std::unexpected(core::io_error_text(written.error()));
    change.move(staged, core::data_tree_path(*target));
    if (auto committed = change.commit(); !committed)
        return std::unexpected(committed.error());
    return apply_mod_state();
}

} // namespace mods
