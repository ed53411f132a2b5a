#pragma once

#include <nlohmann/json.hpp>

#include <expected>
#include <string>

namespace gfx {

// Command `cursor_presets`: one object per built-in cursor shape, in table order, with its `id`,
// `name` and `preview` (the shape's 64 × 64 image as a PNG data URL).
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> cursor_presets();

} // namespace gfx
