#pragma once

#include "mods/apply_engine.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace mods {

// Command `skybox_presets`: one object per built-in sky, in table order, with its `id`, `name`
// and `preview` (its 320 × 180 preview as a PNG data URL).
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> skybox_presets();

// The "skybox-preset" kind of `mod_create`: the sky with this id (exactly; "Unknown skybox"
// otherwise, before anything is made) as the skybox mod "<display name> sky", its six faces
// written as DDS textures under the client's sky names, installed and applied in place of an
// earlier mod of the same sky. One face is held in memory at a time. After a failed write the
// unfinished mod is removed.
[[nodiscard]] std::expected<ApplyReport, std::string> create_skybox_preset_mod(std::string_view id);

} // namespace mods
