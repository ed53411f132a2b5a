/*
 * Checks the sky functions from the single steps up to the whole: preset ids, conversion to bytes,
 * gradients, unit vectors and the soft disc come first, then sky_colour, which puts a colour to a
 * direction. Expected colours are written as 0 to 255 values or packed hex and brought into the 0
 * to 1 range the sky functions work in, then compared channel by channel. The tests share no
 * state, so they can run in any order.
 */
#include "gfx/sky_colour.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

// Takes floats so that a blend halfway between two byte values, such as 23.5, can be written
// exactly.
gfx::Rgb bytes(float r, float g, float b)
{
    return { r / 255, g / 255, b / 255 };
}

gfx::Rgb hex(std::uint32_t colour)
{
    // Red is in the top byte of the 24 bits: 0x2A1526 gives 42, 21, 38.
    return bytes(static_cast<float>(colour >> 16 & 0xFF), static_cast<float>(colour >> 8 & 0xFF),
        static_cast<float>(colour & 0xFF));
}

// A tolerance of 0 asks for exact equality.
void expect_colour(gfx::Rgb actual, gfx::Rgb expected, float tolerance = 1e-6f)
{
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(actual[static_cast<std::size_t>(i)], expected[static_cast<std::size_t>(i)], tolerance);
    }
}

TEST(SkyColour, PresetsAreFoundByTheirExactId)
{
    ASSERT_TRUE(gfx::find_sky_preset("vapor").has_value());
    EXPECT_EQ(gfx::find_sky_preset("vapor")->name, "Vaporwave");
    EXPECT_EQ(gfx::find_sky_preset("ocean")->name, "Blue Hour");
    // A capital letter, an empty string, a trailing space and an unknown word each find nothing,
    // so ids are neither trimmed nor case-folded.
    for (char const* id : { "Midnight", "", "midnight ", "sky" }) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(gfx::find_sky_preset(id).has_value());
    }
}

TEST(SkyColour, PixelsAreClampedBrightenedAndRounded)
{
    struct Case {
        float channel;
        std::uint8_t byte;
    };
    // The brightening is not one factor: 0.5 would be 127.5 and becomes 134, a gain of about 1.05,
    // while 0.25 would be 63.75 and becomes 71, about 1.11. Black and white stay put, and NaN must
    // come out as 0.
    Case const cases[] = { { 0.5f, 134 }, { 0.25f, 71 }, { 1.0f, 255 }, { 3.5f, 255 }, { 0.0f, 0 }, { -0.4f, 0 },
        { 1.0f / 255, 2 }, { NAN, 0 } };
    for (auto const& c : cases) {
        SCOPED_TRACE(c.channel);
        // Green stays at 0.5 in every case, so a NaN or overflowing neighbour that leaked into it
        // would show.
        auto const pixel = gfx::sky_pixel({ c.channel, 0.5f, c.channel });
        EXPECT_EQ(pixel[0], c.byte);
        EXPECT_EQ(pixel[1], 134);
        EXPECT_EQ(pixel[2], c.byte);
        EXPECT_EQ(pixel[3], 255);
    }
}

TEST(SkyColour, GradientBlendsBetweenStopsAndHoldsBeyondTheEnds)
{
    auto const midnight = gfx::sky_stops(gfx::Sky::Midnight);
    // Halfway between the stops at 0 and 0.35 the smoothstep weight is exactly one half.
    expect_colour(gfx::sky_gradient(midnight, 0.175f), bytes(18, 23.5f, 52.5f));
    EXPECT_TRUE(gfx::sky_stops(gfx::Sky::Nebula).empty());
    EXPECT_TRUE(gfx::sky_stops(gfx::Sky::Void).empty());

    for (auto const& preset : gfx::SKY_PRESETS) {
        auto const stops = gfx::sky_stops(preset.sky);
        if (stops.empty())
            continue;
        SCOPED_TRACE(preset.id);
        EXPECT_EQ(stops.front().position, -1.0f);
        EXPECT_EQ(stops.back().position, 1.0f);
        // Positions past either end take the end stop's colour unblended, hence no tolerance.
        expect_colour(gfx::sky_gradient(stops, -1.5f), hex(stops.front().colour), 0);
        expect_colour(gfx::sky_gradient(stops, 1.5f), hex(stops.back().colour), 0);
        for (auto const& stop : stops) {
            SCOPED_TRACE(stop.position);
            expect_colour(gfx::sky_gradient(stops, stop.position), hex(stop.colour));
        }
    }
    auto const sunset = gfx::sky_stops(gfx::Sky::Sunset);
    ASSERT_EQ(sunset.size(), 6u);
    EXPECT_EQ(sunset[1].position, -0.04f);
    EXPECT_EQ(sunset[1].colour, 0x2A1526u);
    EXPECT_EQ(gfx::sky_stops(gfx::Sky::Lunar).size(), 3u);
}

TEST(SkyColour, SunAndMoonDirectionsAreNormalisedOnce)
{
    struct Case {
        gfx::Vec3 raw;
        gfx::Vec3 unit;
    };
    Case const cases[] = {
        { { 0, 0.07f, -1 }, { 0, 0.06982913f, -0.99755895f } },
        { { 0.5f, 0.75f, -0.45f }, { 0.4962917f, 0.7444375f, -0.4466625f } },
        { { -0.35f, 0.42f, -1 }, { -0.30710027f, 0.36852032f, -0.87742937f } },
    };
    for (auto const& c : cases) {
        auto const unit = gfx::normalize(c.raw);
        EXPECT_FLOAT_EQ(unit.x, c.unit.x);
        EXPECT_FLOAT_EQ(unit.y, c.unit.y);
        EXPECT_FLOAT_EQ(unit.z, c.unit.z);
    }
    // A zero vector has no length to divide by; it must stay zero and not turn into NaN.
    gfx::Vec3 const zero = gfx::normalize({ 0, 0, 0 });
    EXPECT_EQ(zero.x, 0.0f);
    EXPECT_EQ(zero.y, 0.0f);
}

TEST(SkyColour, DiscIsFullInsideAndEmptyBeyondItsEdge)
{
    // Three units long on purpose: the disc must depend on the angle alone, and an unscaled dot
    // product would come out near 3.
    gfx::Vec3 const d { 0, 0, -3 };
    EXPECT_EQ(gfx::sky_disc({ 0, 0, -1 }, d, 0.01f, 0.01f), 1.0f);
    // cos 0.1 ≈ 0.995: inside the disc of cosine radius 0.01.
    EXPECT_EQ(gfx::sky_disc(gfx::normalize({ 0.1f, 0, -1 }), d, 0.01f, 0.01f), 1.0f);
    // cos 0.17 ≈ 0.986: on the soft edge between 0.98 and 0.99.
    float const edge = gfx::sky_disc(gfx::normalize({ 0.17f, 0, -1 }), d, 0.01f, 0.01f);
    EXPECT_GT(edge, 0.0f);
    EXPECT_LT(edge, 1.0f);
    // The cosine here is about 0.958, below the soft edge's lower end of 0.98.
    EXPECT_EQ(gfx::sky_disc(gfx::normalize({ 0.3f, 0, -1 }), d, 0.01f, 0.01f), 0.0f);
    EXPECT_EQ(gfx::sky_disc({ 0, 0, 1 }, d, 0.01f, 0.01f), 0.0f);
}

// Looking straight at a sun or moon shows its disc colour, whatever lies behind it.
TEST(SkyColour, SunsAndMoonsShowTheirDiscColour)
{
    auto const sunset_sun = gfx::normalize({ 0, 0.07f, -1 });
    expect_colour(gfx::sky_colour(gfx::Sky::Sunset, sunset_sun), bytes(255, 243, 214), 1e-5f);
    expect_colour(gfx::sky_colour(gfx::Sky::Day, gfx::normalize({ 0.5f, 0.75f, -0.45f })), { 1, 1, 1 }, 1e-5f);
    expect_colour(gfx::sky_colour(gfx::Sky::Lunar, gfx::normalize({ 0.25f, 0.5f, -1 })), bytes(220, 223, 255), 1e-5f);

    auto const blood = gfx::sky_colour(gfx::Sky::Bloodmoon, gfx::normalize({ -0.35f, 0.42f, -1 }));
    // (0.95, 0.3, 0.22) scaled by a cratered 0.75 to 1.
    EXPECT_GE(blood[0], 0.95f * 0.75f);
    EXPECT_LE(blood[0], 0.95f);
    // Craters dim all three channels by one factor, so the ratios between them hold although the
    // brightness itself is not known.
    EXPECT_NEAR(blood[1] / blood[0], 0.3f / 0.95f, 1e-5f);
    EXPECT_NEAR(blood[2] / blood[0], 0.22f / 0.95f, 1e-5f);

    // Away from the moon the lunar sky is its gradient with the same starlight added on every
    // channel.
    for (gfx::Vec3 const away : { gfx::Vec3 { 0, -1, 0 }, gfx::normalize({ 0.3f, 0.8f, 0.2f }) }) {
        auto const colour = gfx::sky_colour(gfx::Sky::Lunar, away);
        auto const base = gfx::sky_gradient(gfx::sky_stops(gfx::Sky::Lunar), away.y);
        float const light = colour[0] - base[0];
        // Zero is allowed, since a direction need not meet a star.
        EXPECT_GE(light, 0.0f);
        EXPECT_NEAR(colour[1] - base[1], light, 1e-6f);
        EXPECT_NEAR(colour[2] - base[2], light, 1e-6f);
    }
}

// Every sky gives finite colours in every direction, the poles and the horizon included (the
// aurora's angle around the pole is undefined straight up).
TEST(SkyColour, EverySkyIsFiniteEverywhereAndVoidIsBlack)
{
    // The last entry has no direction at all and must still give finite colours. The poles are
    // listed by hand because the spiral below does not reach them.
    std::vector<gfx::Vec3> directions { { 0, 1, 0 }, { 0, -1, 0 }, { 1, 0, 0 }, { 0, 0, -1 }, { 0, 0, 0 } };
    for (int i = 0; i < 400; ++i) {
        float const a = static_cast<float>(i) * 0.37f;
        // Height climbs from -1 to 0.995 beside a horizontal part of length 1, so after
        // normalising y runs from about -0.71 to 0.71; i = 200 lies on the horizon.
        float const h = static_cast<float>(i) / 200.0f - 1.0f;
        directions.push_back(gfx::normalize({ std::cos(a), h, std::sin(a) }));
    }
    for (auto const& preset : gfx::SKY_PRESETS) {
        SCOPED_TRACE(preset.id);
        for (auto const& v : directions) {
            auto const colour = gfx::sky_colour(preset.sky, v);
            // The first bad channel ends the test and prints its direction, instead of repeating
            // the failure for hundreds of others.
            for (float channel : colour)
                ASSERT_TRUE(std::isfinite(channel)) << v.x << "," << v.y << "," << v.z;
            if (preset.sky == gfx::Sky::Void) {
                EXPECT_EQ(colour, (gfx::Rgb { 0, 0, 0 }));
            }
        }
    }
}

} // namespace
