#include "mods/mod_operations.h"

#include "client/player_install.h"
#include "core/data_folder.h"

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

std::expected<ApplyReport, std::string> set_mod_enabled(std::string_view id, bool enabled)
{
    if (auto installed = require_installed_client(); !installed)
        return std::unexpected(installed.error());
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
    return apply_mod_state();
}

std::expected<ApplyReport, std::string> disable_all_mods()
{
    if (auto installed = require_installed_client(); !installed)
        return std::unexpected(installed.error());
    std::vector<Mod> changed;
    for (auto mod : list_mods()) {
        if (!mod.enabled)
            continue;
        mod.enabled = false;
        changed.push_back(std::move(mod));
    }
    if (auto saved = save_mods(changed); !saved)
        return std::unexpected(saved.error());
    return apply_mod_state();
}

std::expected<ApplyReport, std::string> install_new_mod(Mod const& mod)
{
    auto has_client = require_installed_client();
    if (!has_client || mod_files(mod.id).empty()) {
        auto folder = mod_dir(mod.id);
        if (!folder)
            return std::unexpected(folder.error());
        core::remove_from_data_folder(*folder);
        return std::unexpected(has_client ? "Nothing in there can be applied to Roblox." : has_client.error());
    }
    std::vector<Mod> changed;
    for (auto installed : list_mods()) {
        // A record already saved under the new mod's own id is the mod itself, never its twin.
        if (installed.id == mod.id)
            continue;
        if (!mod.preset.empty() && installed.kind == mod.kind && installed.preset == mod.preset) {
            auto folder = mod_dir(installed.id);
            if (!folder)
                return std::unexpected(folder.error());
            core::remove_from_data_folder(*folder);
        } else if (installed.enabled && installed.kind == mod.kind && is_exclusive_kind(mod.kind)) {
            installed.enabled = false;
            changed.push_back(std::move(installed));
        }
    }
    // The new record comes last: until it is saved, nothing lists the new mod.
    changed.push_back(mod);
    if (auto saved = save_mods(changed); !saved)
        return std::unexpected(saved.error());
    return apply_mod_state();
}

} // namespace mods
