#include "perf/perf_platform.h"

namespace perf {

// FIXME: the mod store and the smooth-textures generator are not in this build yet; until they
// are, no smooth-textures mod exists and none can be made.
SmoothTexturesSteps system_smooth_textures()
{
    auto const missing = [] { return std::expected<void, std::string>(std::unexpect, "Mods aren't available yet."); };
    return SmoothTexturesSteps {
        .find = [] { return std::optional<SmoothTexturesMod> {}; },
        .set_enabled = [missing](std::string const&, bool) { return missing(); },
        .build = missing,
    };
}

} // namespace perf
