#pragma once

#include "gfx/sky_noise.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

// The twelve built-in skies: each is a function from a unit view direction (y up) to a colour.
namespace gfx {

enum class Sky { Midnight, Sunset, Vapor, Nebula, Day, Aurora, Bloodmoon, Void, Ocean, Lunar, Ember, Arctic };

// A built-in sky: its id (the preset of a skybox mod) and display name.
struct SkyPreset {
    std::string_view id;
    std::string_view name;
    Sky sky;
};

// In the order the mods page shows them.
inline constexpr std::array<SkyPreset, 12> SKY_PRESETS { {
    { "midnight", "Midnight", Sky::Midnight },
    { "sunset", "Sunset", Sky::Sunset },
    { "vapor", "Vaporwave", Sky::Vapor },
    { "nebula", "Nebula", Sky::Nebula },
    { "day", "Clear Day", Sky::Day },
    { "aurora", "Aurora", Sky::Aurora },
    { "bloodmoon", "Blood Moon", Sky::Bloodmoon },
    { "void", "Void", Sky::Void },
    { "ocean", "Blue Hour", Sky::Ocean },
    { "lunar", "Lunar", Sky::Lunar },
    { "ember", "Ember", Sky::Ember },
    { "arctic", "Arctic", Sky::Arctic },
} };

// The preset with this id (compared exactly), or nothing.
[[nodiscard]] std::optional<SkyPreset> find_sky_preset(std::string_view id);

// Colour channels in 0..1 (a layer may push them past 1; `sky_pixel` clamps).
using Rgb = std::array<float, 3>;

// A point of a height gradient: the height (−1 straight down to 1 straight up) and a colour
// written 0xRRGGBB.
struct GradientStop {
    float position;
    std::uint32_t colour;
};

// The height gradient a sky is drawn over; empty for the skies without one.
[[nodiscard]] std::span<GradientStop const> sky_stops(Sky);

// The gradient's colour at height y: the first stop's colour at or below its position, the last
// one's beyond it, and between two stops a smoothstep blend.
[[nodiscard]] Rgb sky_gradient(std::span<GradientStop const> stops, float y);

// How far `v` lies inside a round disc around the direction `d`: 1 inside the disc (its cosine
// radius is `size`), 0 outside it and its soft edge of `edge`.
[[nodiscard]] float sky_disc(Vec3 v, Vec3 d, float size, float edge);

// The sky's colour in the unit direction `v`, not clamped.
[[nodiscard]] Rgb sky_colour(Sky, Vec3 v);

// An opaque RGBA pixel of a colour: each channel clamped to 0..1, brightened by the power 1/1.08
// and rounded to a byte.
[[nodiscard]] std::array<std::uint8_t, 4> sky_pixel(Rgb);

} // namespace gfx
