#pragma once

#include <cstdint>

// The procedural layers the built-in skies are drawn from. Everything is single-precision and
// built on integer hashing alone (no tables), so a sky is the same on every machine and thread.
namespace gfx {

struct Vec3 {
    float x = 0;
    float y = 0;
    float z = 0;
};

[[nodiscard]] float dot(Vec3, Vec3);
[[nodiscard]] float length(Vec3);
// The vector divided by max(its length, 0.000001), so a zero vector stays finite.
[[nodiscard]] Vec3 normalize(Vec3);

// A 32-bit integer hashed to 0..1; 0 gives 0.
[[nodiscard]] float noise_hash(std::uint32_t);

// Smooth noise in 0..1: hashed values at the corners of the unit cell around the point, blended
// with smoothstep weights.
[[nodiscard]] float value_noise(Vec3);

// Value noise summed over `octaves` octaves, each at about twice the frequency and half the
// amplitude of the one before (amplitudes 0.5, 0.25, ...).
[[nodiscard]] float fbm_noise(Vec3, int octaves);

// The brightness of the star field in the direction `v`: space is cut into cells of side 1/150,
// a share `density` of them hold one star of radius 0.33 cell at a hashed place, with a peak
// brightness from 0.35 to 1 falling off with the square of the distance. 0 between stars.
[[nodiscard]] float star_field(Vec3 v, float density);

} // namespace gfx
