#include "gfx/sky_render.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

void expect_direction(gfx::Vec3 actual, gfx::Vec3 expected, float tolerance = 1e-6f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

std::array<std::uint8_t, 4> pixel_at(gfx::RgbaImage const& image, std::uint32_t column, std::uint32_t row)
{
    auto const* at = image.at(column, row);
    return { at[0], at[1], at[2], at[3] };
}

TEST(SkyRender, FacePixelsLookAlongTheirCubeDirection)
{
    using gfx::Face;
    expect_direction(gfx::face_direction(Face::Ft, 511, 511), gfx::normalize({ -0.0009765625f, 0.0009765625f, -1 }));
    expect_direction(gfx::face_direction(Face::Up, 0, 0), gfx::normalize({ -0.9990234f, 1, 0.9990234f }));

    struct Centre {
        Face face;
        gfx::Vec3 axis;
    };
    Centre const centres[] = { { Face::Ft, { 0, 0, -1 } }, { Face::Bk, { 0, 0, 1 } }, { Face::Lf, { -1, 0, 0 } },
        { Face::Rt, { 1, 0, 0 } }, { Face::Up, { 0, 1, 0 } }, { Face::Dn, { 0, -1, 0 } } };
    for (auto const& centre : centres) {
        SCOPED_TRACE(static_cast<int>(centre.face));
        expect_direction(gfx::face_direction(centre.face, 511, 511), centre.axis, 2e-3f);
    }
}

// Neighbouring faces meet without a seam: the last pixels of one face look where the first of
// the next one do. A mirrored or swapped face breaks this at once.
TEST(SkyRender, FacesMeetAtTheirEdges)
{
    using gfx::Face;
    constexpr std::uint32_t LAST = gfx::SKY_FACE_SIDE - 1;
    float const one_pixel = 2.5f / static_cast<float>(gfx::SKY_FACE_SIDE);
    for (std::uint32_t i = 0; i < gfx::SKY_FACE_SIDE; i += 73) {
        SCOPED_TRACE(i);
        // Around the horizon: front, right, back, left, with rows at the same height.
        expect_direction(gfx::face_direction(Face::Ft, LAST, i), gfx::face_direction(Face::Rt, 0, i), one_pixel);
        expect_direction(gfx::face_direction(Face::Rt, LAST, i), gfx::face_direction(Face::Bk, 0, i), one_pixel);
        expect_direction(gfx::face_direction(Face::Bk, LAST, i), gfx::face_direction(Face::Lf, 0, i), one_pixel);
        expect_direction(gfx::face_direction(Face::Lf, LAST, i), gfx::face_direction(Face::Ft, 0, i), one_pixel);
        // The top face's bottom row and the bottom face's top row meet the front face.
        expect_direction(gfx::face_direction(Face::Up, i, LAST), gfx::face_direction(Face::Ft, i, 0), one_pixel);
        expect_direction(gfx::face_direction(Face::Dn, i, 0), gfx::face_direction(Face::Ft, i, LAST), one_pixel);
    }
}

TEST(SkyRender, VoidIsBlackOnEveryFaceAndInItsPreview)
{
    for (auto const& face : gfx::SKY_FACES) {
        SCOPED_TRACE(face.key);
        auto const image = gfx::render_sky_face(gfx::Sky::Void, face.face);
        EXPECT_EQ(image.pixels, gfx::RgbaImage::filled(1024, 1024, { 0, 0, 0, 255 }).pixels);
    }
    EXPECT_EQ(
        gfx::render_sky_preview(gfx::Sky::Void).pixels, gfx::RgbaImage::filled(320, 180, { 0, 0, 0, 255 }).pixels);
}

// The face is drawn on several threads; every pixel must still be its own direction's colour.
TEST(SkyRender, EveryPixelIsItsDirectionsColourHoweverTheRowsAreShared)
{
    auto const image = gfx::render_sky_face(gfx::Sky::Midnight, gfx::Face::Up, 512);
    ASSERT_EQ(image.width, 512u);
    ASSERT_EQ(image.height, 512u);
    for (std::uint32_t row = 0; row < 512; row += 7) {
        for (std::uint32_t column = 0; column < 512; column += 5) {
            auto const expected = gfx::sky_pixel(
                gfx::sky_colour(gfx::Sky::Midnight, gfx::face_direction(gfx::Face::Up, column, row, 512)));
            ASSERT_EQ(pixel_at(image, column, row), expected) << column << "," << row;
        }
    }
}

// The preview looks towards −z with the horizon low in the picture: the sunset's sun sits just
// below the middle of the frame.
TEST(SkyRender, PreviewFramesTheSunsetSun)
{
    expect_direction(gfx::preview_direction(159, 89), gfx::normalize({ -0.00390625f, 0.3238889f, -1 }), 1e-5f);
    auto const preview = gfx::render_sky_preview(gfx::Sky::Sunset);
    ASSERT_EQ(preview.width, 320u);
    ASSERT_EQ(preview.height, 180u);
    auto const sun = gfx::sky_pixel({ 1.0f, 243.0f / 255, 214.0f / 255 });
    EXPECT_EQ(pixel_at(preview, 160, 121), sun);
    EXPECT_NE(pixel_at(preview, 160, 40), sun);
    EXPECT_NE(pixel_at(preview, 20, 121), sun);
}

} // namespace
