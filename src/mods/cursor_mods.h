#pragma once

#include "gfx/rgba_image.h"
#include "mods/apply_engine.h"

#include <nlohmann/json.hpp>

#include <expected>
#include <string>
#include <string_view>

namespace mods {

// Command `cursor_presets`: one object per built-in cursor shape, in table order, with its `id`,
// `name` and `preview` (the shape's 64 × 64 image as a PNG data URL).
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cursor_presets();

// The "cursor-preset" kind of `mod_create`: the shape with this id (exactly; "Unknown cursor"
// otherwise, before anything is made) as the cursor mod "<display name> cursor", installed and
// applied in place of an earlier mod of the same shape.
[[nodiscard]] std::expected<ApplyReport, std::string> create_cursor_preset_mod(std::string_view id);

// Makes a cursor mod of `image`: its PNG as both of the client's arrow cursors, then installs
// and applies it (switching the other cursor mods off). Fails with the encoder's, a write's or
// the install's error; after a failed write the unfinished folder has no record and is ignored.
[[nodiscard]] std::expected<ApplyReport, std::string> write_cursor_mod(
    std::string_view name, std::string_view preset, gfx::RgbaImage const& image);

} // namespace mods
