#include "mods/mod_operations.h"

#include "core/data_folder.h"

#include <algorithm>
#include <array>

namespace mods {

bool is_exclusive_kind(std::string_view kind)
{
    constexpr std::array<std::string_view, 4> EXCLUSIVE { "skybox", "sound", "cursor", "font" };
    return std::ranges::find(EXCLUSIVE, kind) != EXCLUSIVE.end();
}

std::expected<ApplyReport, std::string> set_mod_enabled(std::string_view id, bool enabled)
{
    auto const mods = list_mods();
    auto const found = std::ranges::find(mods, id, &Mod::id);
    if (found == mods.end())
        return std::unexpected("Mod not found");
    if (enabled && is_exclusive_kind(found->kind)) {
        for (auto other : mods) {
            if (other.enabled && other.kind == found->kind && other.id != found->id) {
                other.enabled = false;
                if (auto saved = save_mod(other); !saved)
                    return std::unexpected(saved.error());
            }
        }
    }
    auto mod = *found;
    mod.enabled = enabled;
    if (auto saved = save_mod(mod); !saved)
        return std::unexpected(saved.error());
    return apply_mod_state();
}

std::expected<ApplyReport, std::string> disable_all_mods()
{
    for (auto mod : list_mods()) {
        if (!mod.enabled)
            continue;
        mod.enabled = false;
        if (auto saved = save_mod(mod); !saved)
            return std::unexpected(saved.error());
    }
    return apply_mod_state();
}

std::expected<ApplyReport, std::string> install_new_mod(Mod const& mod)
{
    if (mod_files(mod.id).empty()) {
        auto folder = mod_dir(mod.id);
        if (!folder)
            return std::unexpected(folder.error());
        core::remove_from_data_folder(*folder);
        return std::unexpected("Nothing in there can be applied to Roblox.");
    }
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
            if (auto saved = save_mod(installed); !saved)
                return std::unexpected(saved.error());
        }
    }
    if (auto saved = save_mod(mod); !saved)
        return std::unexpected(saved.error());
    return apply_mod_state();
}

} // namespace mods
