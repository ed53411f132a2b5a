/*
 * Each pixel is coloured from the chosen sky and the direction it looks in. One template asks a
 * direction function for the pixel's unit vector and stores the resulting colour; the cube faces
 * and the preview differ only in the function and size they pass. Larger pictures are split over
 * threads that write into one preallocated buffer without locks, which works because no two of
 * them get the same row.
 */
#include "gfx/sky_render.h"

#include <algorithm>
#include <thread>
#include <vector>

namespace gfx {

namespace {

// Below this many pixels (a 128 × 128 picture) starting threads costs more than it saves.
constexpr std::uint64_t PARALLEL_PIXELS = 128 * 128;

// Fills every pixel of `image` with sky_pixel(sky_colour(direction(column, row))). Rows are dealt
// out in turn rather than in bands: the upper half of a sky, with its stars and clouds, costs more
// than the ground below it.
template<typename Direction>
RgbaImage render(Sky sky, std::uint32_t width, std::uint32_t height, Direction const& direction)
{
    // Multiplied as size_t, since 32 bits would overflow at a side of 32768.
    RgbaImage image { width, height, std::vector<std::uint8_t>(std::size_t { width } * height * 4) };
    auto rows = [&image, sky, &direction](std::uint32_t first, std::uint32_t step) {
        for (std::uint32_t row = first; row < image.height; row += step) {
            for (std::uint32_t column = 0; column < image.width; ++column) {
                auto const pixel = sky_pixel(sky_colour(sky, direction(column, row)));
                std::copy(pixel.begin(), pixel.end(), image.at(column, row));
            }
        }
    };
    // hardware_concurrency may report 0, hence the floor of one; the cap at height leaves no
    // worker without a row.
    unsigned const threads = image.pixel_count() < PARALLEL_PIXELS
        ? 1
        : std::min(std::max(1u, std::thread::hardware_concurrency()), height);
    if (threads <= 1) {
        rows(0, 1);
        return image;
    }
    {
        // The jthreads join as this block closes, so the picture is complete before it is
        // returned.
        std::vector<std::jthread> workers;
        workers.reserve(threads);
        for (unsigned t = 0; t < threads; ++t)
            workers.emplace_back(rows, t, threads);
    }
    return image;
}

} // namespace

Vec3 face_direction(Face face, std::uint32_t column, std::uint32_t row, std::uint32_t side)
{
    float const extent = static_cast<float>(side);
    // Pixel centres are sampled: with side 4 the columns give −0.75, −0.25, 0.25 and 0.75.
    float const u = (static_cast<float>(column) + 0.5f) / extent * 2.0f - 1.0f;
    float const v = 1.0f - (static_cast<float>(row) + 0.5f) / extent * 2.0f;
    // Neighbouring faces agree on their shared edge: Ft at u = 1 and Rt at u = −1 both give (1, v,
    // −1).
    switch (face) {
    case Face::Ft:
        return normalize({ u, v, -1.0f });
    case Face::Bk:
        return normalize({ -u, v, 1.0f });
    case Face::Lf:
        return normalize({ -1.0f, v, -u });
    case Face::Rt:
        return normalize({ 1.0f, v, u });
    case Face::Up:
        return normalize({ u, 1.0f, v });
    case Face::Dn:
        return normalize({ u, -1.0f, -v });
    }
    return normalize({ u, v, -1.0f });
}

Vec3 preview_direction(std::uint32_t column, std::uint32_t row)
{
    float const dx
        = ((static_cast<float>(column) + 0.5f) / static_cast<float>(SKY_PREVIEW_WIDTH) * 2.0f - 1.0f) * 1.25f;
    // Runs from about 1.02 in the top row to −0.38 in the bottom one.
    float const dy
        = ((static_cast<float>(row) + 0.5f) / -static_cast<float>(SKY_PREVIEW_HEIGHT) * 2.0f + 1.0f) * 0.7f + 0.32f;
    return normalize({ dx, dy, -1.0f });
}

RgbaImage render_sky_face(Sky sky, Face face, std::uint32_t side)
{
    return render(sky, side, side,
        [face, side](std::uint32_t column, std::uint32_t row) { return face_direction(face, column, row, side); });
}

RgbaImage render_sky_preview(Sky sky)
{
    return render(sky, SKY_PREVIEW_WIDTH, SKY_PREVIEW_HEIGHT, preview_direction);
}

std::string sky_face_texture(std::string_view key)
{
    return "PlatformContent/pc/textures/sky/sky512_" + std::string(key) + ".tex";
}

} // namespace gfx
