#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <expected>
#include <string>

namespace overlay {

// Crosshair pictures are kept in the overlay settings and sent with every change of them, so
// they are cut down to this many pixels a side.
inline constexpr std::uint32_t CROSSHAIR_IMAGE_LIMIT = 256;

// The picture at `path` (PNG, JPEG or WebP by its extension) as a PNG data URL, reduced to fit
// CROSSHAIR_IMAGE_LIMIT by CROSSHAIR_IMAGE_LIMIT. Every failure is "Couldn't read image: {}".
[[nodiscard]] std::expected<nlohmann::ordered_json, std::string> overlay_image(std::string const& path);

} // namespace overlay
