/*
 * Turns a view direction into a sky colour in layers. The height gradient gives a base from v.y
 * alone, then the chosen sky lays clouds, glows, discs and stars over it, using the noise
 * functions. Layers add up in unclamped floats, and clamping, brightening and rounding wait for
 * sky_pixel. Directions must be of unit length, because discs and glows read plain dot products as
 * cosines. There is no changing state, so a direction gives the same colour whatever was drawn
 * before it.
 */
#include "gfx/sky_colour.h"

#include <algorithm>
#include <cmath>

namespace gfx {

namespace {

// Each table lists its stops by ascending height from −1 to 1, the order sky_gradient's search
// depends on. Stops set close together make a sharp horizon: SUNSET climbs from near black to
// orange between −0.04 and 0.
constexpr GradientStop MIDNIGHT[]
    = { { -1.0f, 0x020308 }, { 0.0f, 0x1A2145 }, { 0.35f, 0x0A0E24 }, { 1.0f, 0x04050D } };
constexpr GradientStop SUNSET[] = { { -1.0f, 0x0D0A14 }, { -0.04f, 0x2A1526 }, { 0.0f, 0xFF9A57 }, { 0.12f, 0xE0607E },
    { 0.38f, 0x5B3A86 }, { 1.0f, 0x141A45 } };
constexpr GradientStop VAPOR[] = { { -1.0f, 0x0B0320 }, { -0.02f, 0x1D0F4D }, { 0.0f, 0x33E6D8 }, { 0.05f, 0xFF5FA2 },
    { 0.4f, 0x7B2CBF }, { 1.0f, 0x1A0633 } };
constexpr GradientStop DAY[]
    = { { -1.0f, 0x7D93A8 }, { -0.03f, 0xA9C1D6 }, { 0.0f, 0xD6EBFF }, { 0.25f, 0x7DB8F2 }, { 1.0f, 0x2A6FD6 } };
constexpr GradientStop AURORA[] = { { -1.0f, 0x02060A }, { 0.0f, 0x06141C }, { 0.5f, 0x04101A }, { 1.0f, 0x02050C } };
constexpr GradientStop BLOODMOON[]
    = { { -1.0f, 0x070203 }, { 0.0f, 0x3A0A0C }, { 0.3f, 0x1C0508 }, { 1.0f, 0x070203 } };
constexpr GradientStop OCEAN[] = { { -1.0f, 0x020711 }, { 0.0f, 0x204B68 }, { 0.18f, 0x112F50 }, { 1.0f, 0x020916 } };
constexpr GradientStop LUNAR[] = { { -1.0f, 0x04040A }, { 0.0f, 0x25223B }, { 1.0f, 0x060711 } };
constexpr GradientStop EMBER[] = { { -1.0f, 0x100204 }, { 0.0f, 0xC74D23 }, { 0.25f, 0x4A1632 }, { 1.0f, 0x0C0619 } };
constexpr GradientStop ARCTIC[] = { { -1.0f, 0x244C66 }, { 0.0f, 0xD4EDF6 }, { 0.25f, 0x76B4D4 }, { 1.0f, 0x2B638E } };

// The suns and moons, each normalised once.
Vec3 const SUNSET_SUN = normalize({ 0.0f, 0.07f, -1.0f });
Vec3 const DAY_SUN = normalize({ 0.5f, 0.75f, -0.45f });
Vec3 const BLOOD_MOON = normalize({ -0.35f, 0.42f, -1.0f });
Vec3 const LUNAR_MOON = normalize({ 0.25f, 0.5f, -1.0f });

constexpr Rgb WHITE { 1.0f, 1.0f, 1.0f };

float clamp01(float t)
{
    // With the arguments in this order NaN passes through, since both comparisons are false, and
    // channel_byte catches it at the end.
    return std::min(std::max(t, 0.0f), 1.0f);
}

float smooth(float t)
{
    float const c = clamp01(t);
    return c * c * (3.0f - 2.0f * c);
}

float smoothstep(float a, float b, float t)
{
    // The bounds must differ, or this divides by zero.
    return smooth((t - a) / (b - a));
}

Rgb bytes(float r, float g, float b)
{
    return { r / 255.0f, g / 255.0f, b / 255.0f };
}

Rgb hex(std::uint32_t colour)
{
    return bytes(static_cast<float>(colour >> 16 & 0xFF), static_cast<float>(colour >> 8 & 0xFF),
        static_cast<float>(colour & 0xFF));
}

Rgb lerp(Rgb p, Rgb q, float t)
{
    return { p[0] + (q[0] - p[0]) * t, p[1] + (q[1] - p[1]) * t, p[2] + (q[2] - p[2]) * t };
}

// p + amount × colour, per channel.
Rgb add(Rgb p, float amount, Rgb colour)
{
    return { p[0] + amount * colour[0], p[1] + amount * colour[1], p[2] + amount * colour[2] };
}

Rgb add_grey(Rgb p, float amount)
{
    return { p[0] + amount, p[1] + amount, p[2] + amount };
}

// `unit` is already normalised.
float disc(Vec3 v, Vec3 unit, float size, float edge)
{
    // Sizes are measured in cosine, not in angle: a size of 0.0016 with an edge of 0.0012 is full
    // within about 3.2 degrees of the centre and gone by about 4.3.
    float const inner = 1.0f - size;
    float const outer = inner - edge;
    return smoothstep(outer, inner, dot(v, unit));
}

float glow(Vec3 v, Vec3 unit, float k)
{
    // The clamp keeps the far side dark: with an even power such as 6, a negative cosine would
    // light a second glow opposite the first.
    return std::pow(std::max(0.0f, dot(v, unit)), k);
}

Rgb midnight(Vec3 v, Rgb base)
{
    float const n = fbm_noise({ 3.0f * v.x, 2.0f * v.x + 3.0f * v.y, 3.0f * v.z }, 4);
    // The veil needs both height and dense noise. It also thickens the stars below, raising their
    // density from 0.022 to as much as 0.052.
    float const k = smoothstep(0.0f, 0.4f, v.y) * smoothstep(0.5f, 0.8f, n);
    Rgb const c = add(base, 0.25f * k, bytes(58, 74, 143));
    return add_grey(c, smoothstep(-0.05f, 0.25f, v.y) * star_field(v, 0.03f * k + 0.022f));
}

Rgb sunset(Vec3 v, Rgb base)
{
    float const h = smoothstep(-0.1f, 0.05f, v.y) * 0.55f * glow(v, SUNSET_SUN, 6.0f);
    Rgb const c1 = add(base, h, bytes(255, 176, 112));
    // The sun's centre sits only about 0.07 above the horizon, so this factor fades whatever part
    // of the disc falls below height 0.
    float const t = smoothstep(-0.02f, 0.0f, v.y) * disc(v, SUNSET_SUN, 0.0016f, 0.0012f);
    Rgb const c2 = lerp(c1, bytes(255, 243, 214), t);
    return add_grey(c2, smoothstep(0.35f, 0.8f, v.y) * star_field(v, 0.006f));
}

Rgb nebula(Vec3 v)
{
    float const k1 = fbm_noise({ 2.2f * v.x, 2.2f * v.y, 2.2f * v.z }, 5);
    // Swapping the axes and shifting the point makes a second pattern from the same noise, so the
    // two clouds do not coincide.
    float const k2 = fbm_noise({ 2.2f * v.z + 9.0f, 2.2f * v.x - 4.0f, 2.2f * v.y + 2.0f }, 5);
    float const a = 0.7f * smoothstep(0.48f, 0.8f, k1);
    float const b = 0.5f * smoothstep(0.52f, 0.85f, k2);
    // The third tint appears where both patterns are strong: 0.6 in each gives 0.72 here, and c
    // comes to about 0.29.
    float const c = 0.6f * smoothstep(0.55f, 0.9f, 2.0f * k1 * k2);
    float const s = star_field(v, 0.03f);
    return { 3.0f / 255.0f + 106.0f / 255.0f * a + b + 42.0f / 255.0f * c + s,
        3.0f / 255.0f + 44.0f / 255.0f * a + 63.0f / 255.0f * b + 168.0f / 255.0f * c + s,
        10.0f / 255.0f + a + 160.0f / 255.0f * b + c + s };
}

Rgb day(Vec3 v, Rgb base)
{
    // Dividing x and z by the height spreads the noise over a flat layer overhead, so clouds
    // shrink towards the horizon. The 0.25 keeps the divisor above zero when v.y is 0.
    float const q = std::abs(v.y) + 0.25f;
    float const n = fbm_noise({ 1.4f * v.x / q, 3.0f, 1.4f * v.z / q }, 5);
    float const cloud = 0.9f * smoothstep(0.5f, 0.78f, n) * smoothstep(0.03f, 0.3f, v.y);
    Rgb const c1 = lerp(base, WHITE, cloud);
    Rgb const c2 = add(c1, 0.6f * glow(v, DAY_SUN, 90.0f), bytes(255, 246, 216));
    // Drawn last, so the sun's disc shows through the clouds.
    return lerp(c2, WHITE, disc(v, DAY_SUN, 0.0012f, 0.0008f));
}

Rgb aurora(Vec3 v, Rgb base)
{
    float const theta = std::atan2(v.z, v.x);
    // Sampling the noise around a circle, rather than by the angle itself, avoids a seam where
    // atan2 jumps from π to −π.
    float const cos_theta = std::cos(theta);
    float const sin_theta = std::sin(theta);
    float const o = (fbm_noise({ 2.5f * cos_theta, 2.5f * sin_theta, 1.5f * v.y + 4.0f }, 4) - 0.5f) * 0.5f;
    // This noise ignores height, so it brightens or dims whole vertical rays, between 0.55 and 1.
    float const w = value_noise({ 22.0f * cos_theta, 22.0f * sin_theta, 1.0f }) * 0.45f + 0.55f;
    // Two bell-shaped bands, centred at heights 0.22 and 0.48, are moved up and down together by
    // o. A band falls to about 37% of its peak 0.14 (the lower) or 0.16 (the upper) from its
    // centre.
    float const low = (v.y - 0.22f - o) / 0.14f;
    float const high = (v.y - 0.48f - o) / 0.16f;
    float const t1 = 0.75f * w * std::exp(-(low * low));
    float const t2 = 0.3f * w * std::exp(-(high * high));
    float const stars = smoothstep(0.0f, 0.3f, v.y) * star_field(v, 0.014f);
    return add_grey(add(add(base, t1, bytes(45, 255, 154)), t2, bytes(122, 77, 255)), stars);
}

Rgb bloodmoon(Vec3 v, Rgb base)
{
    Rgb const c1 = add(base, 0.45f * glow(v, BLOOD_MOON, 24.0f), bytes(255, 59, 47));
    float const m = disc(v, BLOOD_MOON, 0.004f, 0.0006f);
    // Fine noise mottles the moon's face, with k staying between 0.75 and about 0.97.
    float const k = 0.75f + 0.25f * fbm_noise({ 40.0f * v.x, 40.0f * v.y, 40.0f * v.z }, 3);
    Rgb const c2 = lerp(c1, { 0.95f * k, 0.3f * k, 0.22f * k }, m);
    // Stars are added after the moon, so they are masked by 1 − m to keep them off its face.
    return add_grey(c2, smoothstep(0.05f, 0.4f, v.y) * (1.0f - m) * star_field(v, 0.01f));
}

Rgb lunar(Vec3 v, Rgb base)
{
    float const m = disc(v, LUNAR_MOON, 0.003f, 0.0004f);
    Rgb const c = add_grey(base, (1.0f - m) * star_field(v, 0.03f));
    return lerp(c, bytes(220, 223, 255), m);
}

Rgb arctic(Vec3 v, Rgb base)
{
    // The fixed second coordinate makes the cloud pattern depend on x and z alone; height only
    // fades it in.
    float const n = fbm_noise({ 3.0f * v.x, 2.0f, 3.0f * v.z }, 4);
    float const a = 0.65f * smoothstep(0.0f, 0.3f, v.y) * smoothstep(0.55f, 0.8f, n);
    return lerp(base, WHITE, a);
}

// A channel as a byte; NaN (which no direction produces) gives 0 rather than an undefined cast.
std::uint8_t channel_byte(float c)
{
    float const scaled = std::pow(clamp01(c), 0.9259259f) * 255.0f + 0.5f;
    // Written as a negated comparison because NaN fails every ordering test. For ordinary input,
    // 0.5 becomes about 134 here rather than 128.
    if (!(scaled >= 0.0f))
        return 0;
    return static_cast<std::uint8_t>(std::floor(std::min(scaled, 255.0f)));
}

} // namespace

std::optional<SkyPreset> find_sky_preset(std::string_view id)
{
    for (auto const& preset : SKY_PRESETS) {
        if (preset.id == id)
            return preset;
    }
    return std::nullopt;
}

// The spans point at tables with static storage, so they stay valid for the whole run.
std::span<GradientStop const> sky_stops(Sky sky)
{
    switch (sky) {
    case Sky::Midnight:
        return MIDNIGHT;
    case Sky::Sunset:
        return SUNSET;
    case Sky::Vapor:
        return VAPOR;
    case Sky::Day:
        return DAY;
    case Sky::Aurora:
        return AURORA;
    case Sky::Bloodmoon:
        return BLOODMOON;
    case Sky::Ocean:
        return OCEAN;
    case Sky::Lunar:
        return LUNAR;
    case Sky::Ember:
        return EMBER;
    case Sky::Arctic:
        return ARCTIC;
    case Sky::Nebula:
    case Sky::Void:
        break;
    }
    return {};
}

Rgb sky_gradient(std::span<GradientStop const> stops, float y)
{
    if (stops.empty())
        return { 0.0f, 0.0f, 0.0f };
    if (y <= stops.front().position)
        return hex(stops.front().colour);
    for (std::size_t next = 1; next < stops.size(); ++next) {
        auto const& above = stops[next];
        // The first stop at or above y closes the interval. In SUNSET, y = 0.06 lies halfway
        // between 0 and 0.12, so the result is the even mix of 0xFF9A57 and 0xE0607E. A NaN height
        // matches no stop and gets the last colour.
        if (above.position >= y) {
            auto const& below = stops[next - 1];
            return lerp(
                hex(below.colour), hex(above.colour), smooth((y - below.position) / (above.position - below.position)));
        }
    }
    return hex(stops.back().colour);
}

float sky_disc(Vec3 v, Vec3 d, float size, float edge)
{
    // The direction may have any length here, unlike in disc, which expects it normalised already.
    return disc(v, normalize(d), size, edge);
}

Rgb sky_colour(Sky sky, Vec3 v)
{
    // Nebula and Void have no stops, so their base is black and their cases ignore it.
    Rgb const base = sky_gradient(sky_stops(sky), v.y);
    switch (sky) {
    case Sky::Midnight:
        return midnight(v, base);
    case Sky::Sunset:
        return sunset(v, base);
    case Sky::Vapor:
        // Stars begin at height 0.2 and reach full strength at 0.7.
        return add_grey(base, smooth((v.y - 0.2f) * 2.0f) * star_field(v, 0.008f));
    case Sky::Nebula:
        return nebula(v);
    case Sky::Day:
        return day(v, base);
    case Sky::Aurora:
        return aurora(v, base);
    case Sky::Bloodmoon:
        return bloodmoon(v, base);
    case Sky::Void:
        return { 0.0f, 0.0f, 0.0f };
    case Sky::Ocean:
        return add(base, smoothstep(0.0f, 0.4f, v.y) * star_field(v, 0.018f), bytes(182, 234, 255));
    case Sky::Lunar:
        return lunar(v, base);
    case Sky::Ember:
        return add(base, smoothstep(0.15f, 0.5f, v.y) * star_field(v, 0.012f), bytes(255, 210, 160));
    case Sky::Arctic:
        return arctic(v, base);
    }
    return base;
}

std::array<std::uint8_t, 4> sky_pixel(Rgb colour)
{
    return { channel_byte(colour[0]), channel_byte(colour[1]), channel_byte(colour[2]), 255 };
}

} // namespace gfx
