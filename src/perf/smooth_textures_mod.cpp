#include "perf/perf_platform.h"

#include "mods/mod_operations.h"
#include "mods/mod_store.h"
#include "mods/records_lock.h"
#include "mods/smooth_textures.h"

namespace perf {

SmoothTexturesSteps system_smooth_textures()
{
    return SmoothTexturesSteps {
        .find = []() -> std::optional<SmoothTexturesMod> {
            for (auto const& mod : mods::list_mods()) {
                if (mod.kind == "textures" && mod.preset == "smooth")
                    return SmoothTexturesMod { mod.id, mod.enabled };
            }
            return std::nullopt;
        },
        // Files the apply could not bring in line are the Mods page's to show; potato mode only
        // needs the switch itself to have been made.
        .set_enabled = [](std::string const& id, bool enabled) -> std::expected<void, std::string> {
            auto report = mods::set_mod_enabled(id, enabled);
            if (!report)
                return std::unexpected(report.error());
            return {};
        },
        .build = []() -> std::expected<void, std::string> {
            auto report = mods::build_smooth_textures();
            if (!report)
                return std::unexpected(report.error());
            return {};
        },
        .with_records_held = [](SmoothTexturesSteps::Switch const& work) -> std::expected<void, std::string> {
            auto held = mods::hold_mod_records();
            if (!held)
                return std::unexpected(held.error());
            return work();
        },
    };
}

} // namespace perf
