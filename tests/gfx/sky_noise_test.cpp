#include "gfx/sky_noise.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace {

constexpr std::uint32_t A = 0x8DA6B343;
constexpr std::uint32_t B = 0xD8163841;
constexpr std::uint32_t C = 0xCB1AB31F;

std::vector<gfx::Vec3> random_directions(std::size_t count)
{
    std::mt19937 random(7);
    std::normal_distribution<float> normal;
    std::vector<gfx::Vec3> directions;
    while (directions.size() < count)
        directions.push_back(gfx::normalize({ normal(random), normal(random), normal(random) }));
    return directions;
}

TEST(SkyNoise, HashMatchesKnownValuesAndStaysInRange)
{
    EXPECT_EQ(gfx::noise_hash(0), 0.0f);
    EXPECT_EQ(gfx::noise_hash(1), 13721142.0f / 16777215.0f);
    for (std::uint32_t k : { 2u, 0xFFFFFFFFu, 0x80000000u, A, 12345678u }) {
        SCOPED_TRACE(k);
        EXPECT_GE(gfx::noise_hash(k), 0.0f);
        EXPECT_LE(gfx::noise_hash(k), 1.0f);
    }
}

// At a whole-numbered point the noise is its own cell's corner hash: this pins the per-axis
// multipliers, flooring (not truncation) of negative coordinates, and the saturation of
// coordinates beyond the 32-bit range.
TEST(SkyNoise, ValueNoiseAtCellCornersIsTheCornerHash)
{
    struct Case {
        gfx::Vec3 p;
        std::uint32_t key;
    };
    Case const cases[] = {
        { { 0, 0, 0 }, 0 },
        { { 1, 2, 3 }, A ^ 2 * B ^ 3 * C },
        { { -1, 0, 0 }, 0u - A },
        { { 0, -2, 5 }, (0u - 2 * B) ^ 5 * C },
        { { 3e9f, 0, 0 }, 0x7FFFFFFFu * A },
        { { 0, -3e9f, 0 }, 0x80000000u * B },
    };
    for (auto const& c : cases) {
        SCOPED_TRACE(testing::Message() << c.p.x << "," << c.p.y << "," << c.p.z);
        EXPECT_EQ(gfx::value_noise(c.p), gfx::noise_hash(c.key));
    }
    // Just inside a cell the value is that cell's, blended from the corner below.
    EXPECT_NEAR(gfx::value_noise({ -0.999f, 0, 0 }), gfx::noise_hash(0u - A), 1e-4f);
    EXPECT_NEAR(gfx::value_noise({ 0.9999f, 0, 0 }), gfx::noise_hash(A), 1e-4f);
}

TEST(SkyNoise, FractalNoiseHalvesItsOctaves)
{
    gfx::Vec3 const p { 0.3f, -1.7f, 2.2f };
    EXPECT_EQ(gfx::fbm_noise(p, 0), 0.0f);
    EXPECT_FLOAT_EQ(gfx::fbm_noise(p, 1), 0.5f * gfx::value_noise(p));
    gfx::Vec3 const next { p.x * 2.03f + 11, p.y * 2.03f + 5, p.z * 2.03f + 3 };
    EXPECT_FLOAT_EQ(gfx::fbm_noise(p, 2), 0.5f * gfx::value_noise(p) + 0.25f * gfx::value_noise(next));
    for (auto const& v : random_directions(200)) {
        float const n = gfx::fbm_noise({ 3 * v.x, 3 * v.y, 3 * v.z }, 5);
        EXPECT_GE(n, 0.0f);
        EXPECT_LT(n, 1.0f);
    }
}

// The density is the share of cells holding a star, and a star is the same whatever the density
// that let it in.
TEST(SkyNoise, StarDensityIsTheShareOfCellsWithAStar)
{
    auto const directions = random_directions(200000);
    std::size_t lit_all = 0;
    std::size_t lit_some = 0;
    float brightest = 0;
    for (auto const& v : directions) {
        float const all = gfx::star_field(v, 1.0f);
        float const some = gfx::star_field(v, 0.2f);
        EXPECT_TRUE(some == 0.0f || some == all);
        if (all > 0)
            ++lit_all;
        if (some > 0)
            ++lit_some;
        brightest = std::max(brightest, all);
        // Only a cell whose presence hash is exactly 0 holds a star at density 0.
        EXPECT_EQ(gfx::star_field(v, 0.0f), 0.0f);
    }
    // A star of radius 0.33 cell lights about a tenth of its cell's points.
    EXPECT_GT(lit_all, directions.size() / 20);
    EXPECT_LT(lit_all, directions.size() / 5);
    EXPECT_NEAR(static_cast<double>(lit_some) / static_cast<double>(lit_all), 0.2, 0.02);
    EXPECT_LE(brightest, 1.0f);
    EXPECT_GT(brightest, 0.5f);
}

} // namespace
