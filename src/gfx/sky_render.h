#pragma once

#include "gfx/rgba_image.h"
#include "gfx/sky_colour.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// Pictures of the built-in skies: the six cube faces of a skybox and the small preview.
namespace gfx {

enum class Face { Ft, Bk, Lf, Rt, Up, Dn };

struct SkyFace {
    std::string_view key;
    Face face;
};

// The faces of a skybox by the key in the client's texture names, in the order they are written.
inline constexpr std::array<SkyFace, 6> SKY_FACES { {
    { "ft", Face::Ft },
    { "bk", Face::Bk },
    { "lf", Face::Lf },
    { "rt", Face::Rt },
    { "up", Face::Up },
    { "dn", Face::Dn },
} };

inline constexpr std::uint32_t SKY_FACE_SIDE = 1024;

// Where a skybox mod keeps a face, relative to its files folder: the client loads its sky from
// these six textures, whatever their actual size.
[[nodiscard]] std::string sky_face_texture(std::string_view key);
inline constexpr std::uint32_t SKY_PREVIEW_WIDTH = 320;
inline constexpr std::uint32_t SKY_PREVIEW_HEIGHT = 180;

// The unit direction that the pixel (column, row) of a face of `side` × `side` looks along,
// row 0 at the top.
[[nodiscard]] Vec3 face_direction(Face, std::uint32_t column, std::uint32_t row, std::uint32_t side = SKY_FACE_SIDE);

// The unit direction of the preview's pixel (column, row): a wide view towards −z, tilted up.
[[nodiscard]] Vec3 preview_direction(std::uint32_t column, std::uint32_t row);

// One face of the sky as an opaque image. Rows are shared out over the processors; every pixel
// depends on its direction alone, so the picture is the same however the work is cut.
[[nodiscard]] RgbaImage render_sky_face(Sky, Face, std::uint32_t side = SKY_FACE_SIDE);

// The 320 × 180 preview of the sky that the mods page shows.
[[nodiscard]] RgbaImage render_sky_preview(Sky);

} // namespace gfx
