/*
 * Provides repeatable noise built on hashing integer grid cells, with no tables or random state.
 * value_noise blends the hashes at a cell's eight corners, fbm_noise stacks it at rising
 * frequencies, and star_field uses the same hash to decide which cells hold a star and where. Cell
 * arithmetic relies on unsigned wraparound, so negative coordinates hash like others.
 */
#include "gfx/sky_noise.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfx {

namespace {

// Cell hashing multipliers, one per axis.
constexpr std::uint32_t A = 0x8DA6B343;
constexpr std::uint32_t B = 0xD8163841;
constexpr std::uint32_t C = 0xCB1AB31F;

// A floored coordinate as the cell's integer: saturated to the signed 32-bit range (NaN gives 0)
// and then taken as an unsigned bit pattern, so far-away or broken input still hashes to a cell.
std::uint32_t cell(float floored)
{
    if (std::isnan(floored))
        return 0;
    if (floored >= 2147483648.0f)
        return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::max());
    if (floored < -2147483648.0f)
        return static_cast<std::uint32_t>(std::numeric_limits<std::int32_t>::min());
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(floored));
}

float smooth_weight(float f)
{
    return f * f * (3.0f - 2.0f * f);
}

float lerp(float p, float q, float t)
{
    return p + (q - p) * t;
}

} // namespace

float dot(Vec3 a, Vec3 b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

float length(Vec3 v)
{
    return std::sqrt(dot(v, v));
}

Vec3 normalize(Vec3 v)
{
    // The floor turns a zero vector into zero rather than NaN; vectors shorter than it do not
    // reach unit length.
    float const divisor = std::max(length(v), 0.000001f);
    return { v.x / divisor, v.y / divisor, v.z / divisor };
}

float noise_hash(std::uint32_t k)
{
    k ^= k >> 13;
    k *= 0x5BD1E995u;
    // Both operands fit in 24 bits, so r is at most 16777215, which a float holds exactly, and the
    // result spans 0 to 1 inclusive.
    std::uint32_t const r = (k & 0xFFFFFFu) ^ (k >> 15);
    return static_cast<float>(r) / 16777215.0f;
}

float value_noise(Vec3 p)
{
    float const fx = std::floor(p.x);
    float const fy = std::floor(p.y);
    float const fz = std::floor(p.z);
    float const sx = smooth_weight(p.x - fx);
    float const sy = smooth_weight(p.y - fy);
    float const sz = smooth_weight(p.z - fz);
    // Adding the multiplier once equals hashing the next cell, even on wraparound. Neighbouring
    // cells therefore agree on shared corners and the noise has no jumps.
    std::uint32_t const hx[2] = { cell(fx) * A, cell(fx) * A + A };
    std::uint32_t const hy[2] = { cell(fy) * B, cell(fy) * B + B };
    std::uint32_t const hz[2] = { cell(fz) * C, cell(fz) * C + C };
    auto corner = [&](int a, int b, int c) { return noise_hash(hx[a] ^ hy[b] ^ hz[c]); };
    float const x00 = lerp(corner(0, 0, 0), corner(1, 0, 0), sx);
    float const x10 = lerp(corner(0, 1, 0), corner(1, 1, 0), sx);
    float const x01 = lerp(corner(0, 0, 1), corner(1, 0, 1), sx);
    float const x11 = lerp(corner(0, 1, 1), corner(1, 1, 1), sx);
    return lerp(lerp(x00, x10, sy), lerp(x01, x11, sy), sz);
}

float fbm_noise(Vec3 p, int octaves)
{
    float sum = 0.0f;
    float amplitude = 0.5f;
    for (int octave = 0; octave < octaves; ++octave) {
        // The weights 1/2, 1/4 and so on are not rescaled, so four octaves reach at most 0.9375;
        // callers' thresholds depend on that range.
        sum += value_noise(p) * amplitude;
        p = { p.x * 2.03f + 11.0f, p.y * 2.03f + 5.0f, p.z * 2.03f + 3.0f };
        amplitude *= 0.5f;
    }
    return sum;
}

float star_field(Vec3 v, float density)
{
    Vec3 const p { 150.0f * v.x, 150.0f * v.y, 150.0f * v.z };
    Vec3 const floored { std::floor(p.x), std::floor(p.y), std::floor(p.z) };
    std::uint32_t const ix = cell(floored.x);
    std::uint32_t const iy = cell(floored.y);
    std::uint32_t const iz = cell(floored.z);
    // Density is roughly the share of cells with a star, and the others leave early.
    if (noise_hash((ix * A ^ iy * B) ^ iz * C) > density)
        return 0.0f;
    float const jx = noise_hash((ix * A ^ iy * B) ^ 0x8DBAE5D9u);
    float const jy = noise_hash(iy * A ^ iz * B ^ 0x505B1893u);
    float const jz = noise_hash((iz * A ^ ix * B) ^ 0x02064A83u);
    float const d = length({ p.x - floored.x - jx, p.y - floored.y - jy, p.z - floored.z - jz });
    // Light ends 0.33 of a cell from the star; halfway there, squaring leaves a quarter of its
    // brightness.
    float const fall = std::max(0.0f, 1.0f - d / 0.33f);
    return (noise_hash((iz * A ^ ix * B) ^ iy * C) * 0.65f + 0.35f) * fall * fall;
}

} // namespace gfx
