/*
 * Guards and prepares the pixel memory for decoding. check_image_size judges the announced sides,
 * and blank_image then allocates zeroed RGBA, four bytes a pixel. blank_image repeats none of the
 * checks, so it must be called only with sides that have passed them.
 */
#include "gfx/decoded_size.h"

#include "core/grouped_number.h"
#include "gfx/image_codecs.h"

#include <algorithm>

namespace gfx {

namespace {

constexpr std::uint32_t CLEARED_BANDS = 64;

} // namespace

std::expected<void, std::string> check_image_size(std::uint64_t width, std::uint64_t height)
{
    if (width == 0 || height == 0)
        return std::unexpected(std::string("The image has no pixels."));
    std::string const size
        = "The image is " + core::grouped_number(width) + " × " + core::grouped_number(height) + " pixels";
    if (width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE) {
        return std::unexpected(size + "; an image may be at most " + core::grouped_number(MAX_IMAGE_SIDE)
            + " pixels wide and " + core::grouped_number(MAX_IMAGE_SIDE) + " tall.");
    }
    // Both sides are at most 65,536 here, so the product cannot wrap 64 bits. 65,536 × 1,024 just
    // passes; 8,193 × 8,192 does not.
    if (width * height > MAX_IMAGE_PIXELS) {
        return std::unexpected(size + ", " + core::grouped_number(width * height)
            + " in all; an image may have at most " + core::grouped_number(MAX_IMAGE_PIXELS) + " (8,192 × 8,192).");
    }
    return {};
}

RgbaImage blank_image(std::uint32_t width, std::uint32_t height, DecodeSteps const& steps)
{
    if (steps.sized)
        steps.sized(width, height);
    RgbaImage image { width, height, {} };
    if (!steps.cleared) {
        image.pixels.resize(image.pixel_count() * 4);
        return image;
    }
    // Taken whole first, so that the bands grow it without moving it.
    image.pixels.reserve(image.pixel_count() * 4);
    // A height of 1,000 gives bands of 15 rows and 67 calls, the last for 10 rows. Under 64 rows
    // the division gives 0, and without the floor of 1 the loop would never end.
    auto const band = std::max<std::uint32_t>(1, height / CLEARED_BANDS);
    for (std::uint32_t rows = 0; rows < height;) {
        rows = std::min(height, rows + band);
        image.pixels.resize(std::size_t { rows } * width * 4);
        steps.cleared(rows, height);
    }
    return image;
}

} // namespace gfx
