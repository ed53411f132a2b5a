#include "gfx/cursor_shapes.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace gfx {

namespace {

using Distance = double (*)(double x, double y);

constexpr double OUTSIDE = std::numeric_limits<double>::infinity();
constexpr double OUTLINE_WIDTH = 1.2;

// Signed distances from a point, measured from the image centre with y growing downwards, to the
// edge of each shape: negative inside.
double dot(double x, double y)
{
    return std::hypot(x, y) - 4;
}

double tiny(double x, double y)
{
    return std::hypot(x, y) - 1.8;
}

double ring(double x, double y)
{
    return std::abs(std::hypot(x, y) - 7) - 1.3;
}

double cross(double x, double y)
{
    double const ax = std::abs(x);
    double const ay = std::abs(y);
    double const across = ax > 2.5 && ax < 9 ? ay - 1 : 9;
    double const down = ay > 2.5 && ay < 9 ? ax - 1 : 9;
    return std::min({ std::hypot(x, y) - 1, across, down });
}

double diamond(double x, double y)
{
    return (std::abs(x) + std::abs(y) - 7) * 0.7071;
}

double chevron(double x, double y)
{
    // Outside its band the chevron has neither fill nor outline, so its arms end square.
    if (!(y > -7 && y < 5))
        return OUTSIDE;
    return std::abs(std::abs(x) - (y + 7) * 0.55) - 1.3;
}

double square(double x, double y)
{
    return std::abs(std::max(std::abs(x), std::abs(y)) - 6) - 1.2;
}

Distance distance_of(std::string_view id)
{
    if (id == "dot")
        return dot;
    if (id == "ring")
        return ring;
    if (id == "cross")
        return cross;
    if (id == "diamond")
        return diamond;
    if (id == "chevron")
        return chevron;
    if (id == "tiny")
        return tiny;
    return square;
}

} // namespace

std::optional<CursorPreset> find_cursor_preset(std::string_view id)
{
    auto const found = std::ranges::find(CURSOR_PRESETS, id, &CursorPreset::id);
    if (found == CURSOR_PRESETS.end())
        return std::nullopt;
    return *found;
}

std::optional<RgbaImage> draw_cursor_shape(std::string_view id)
{
    if (!find_cursor_preset(id))
        return std::nullopt;
    Distance const distance = distance_of(id);
    RgbaImage image { CURSOR_SIDE, CURSOR_SIDE, std::vector<std::uint8_t>(CURSOR_SIDE * CURSOR_SIDE * 4) };
    double const centre = CURSOR_SIDE / 2.0;
    for (std::uint32_t row = 0; row < CURSOR_SIDE; ++row) {
        for (std::uint32_t column = 0; column < CURSOR_SIDE; ++column) {
            int fills = 0;
            int outlines = 0;
            for (int i = 0; i < 4; ++i) {
                for (int j = 0; j < 4; ++j) {
                    double const d = distance(column + (j + 0.5) * 0.25 - centre, row + (i + 0.5) * 0.25 - centre);
                    if (d <= 0)
                        ++fills;
                    else if (d <= OUTLINE_WIDTH)
                        ++outlines;
                }
            }
            // With F = fills / 16 and coverage = 0.85 × outlines / 16 + F (never above 1, as
            // fills and outlines together are at most 16), the grey is F / coverage × 255 and the
            // alpha coverage × 255, both rounded down. Whole numbers keep values such as 102
            // from landing on 101.999… and rounding to the wrong side.
            int const weighted = 85 * outlines + 100 * fills; // coverage × 1600
            auto* pixel = image.at(column, row);
            auto const grey = static_cast<std::uint8_t>(weighted == 0 ? 0 : 25500 * fills / weighted);
            pixel[0] = grey;
            pixel[1] = grey;
            pixel[2] = grey;
            pixel[3] = static_cast<std::uint8_t>(255 * weighted / 1600);
        }
    }
    return image;
}

} // namespace gfx
