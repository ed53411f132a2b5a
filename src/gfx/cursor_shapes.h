#pragma once

#include "gfx/rgba_image.h"

#include <array>
#include <optional>
#include <string_view>

namespace gfx {

// One of the built-in cursor shapes: its id (the preset of a cursor mod) and display name.
struct CursorPreset {
    std::string_view id;
    std::string_view name;
};

// In the order the mods page shows them.
inline constexpr std::array<CursorPreset, 7> CURSOR_PRESETS { {
    { "dot", "Dot" },
    { "ring", "Ring" },
    { "cross", "Cross" },
    { "diamond", "Diamond" },
    { "chevron", "Chevron" },
    { "tiny", "Tiny" },
    { "square", "Square" },
} };

inline constexpr std::uint32_t CURSOR_SIDE = 64;

// The shape with this id (compared exactly), or nothing.
[[nodiscard]] std::optional<CursorPreset> find_cursor_preset(std::string_view id);

// The 64 × 64 image of a shape: white fill, a black outline 1.2 pixels wide at 85 % opacity,
// and smooth edges from 16 samples per pixel. Nothing for an id that names no shape.
[[nodiscard]] std::optional<RgbaImage> draw_cursor_shape(std::string_view id);

} // namespace gfx
